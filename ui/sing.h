#pragma once

#include <QDialog>

class SkinFrame;

// The song manager: browse, add, edit, delete and empty the song library.
class Tsingform : public QDialog {
    Q_OBJECT
public:
    explicit Tsingform(QWidget *parent = nullptr);

    SkinFrame *suiForm1;
};

extern Tsingform *singform;
