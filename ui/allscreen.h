#pragma once

#include <QDialog>

// The full-screen view the video moves into.
class Tshowfull : public QDialog {
    Q_OBJECT
public:
    explicit Tshowfull(QWidget *parent = nullptr);
};

extern Tshowfull *showfull;
