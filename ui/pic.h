#pragma once

#include <QDialog>

// The screenshot window: shows the captured video picture.
class Tpicform : public QDialog {
    Q_OBJECT
public:
    explicit Tpicform(QWidget *parent = nullptr);
};

extern Tpicform *picform;
