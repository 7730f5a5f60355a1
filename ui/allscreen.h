#pragma once

#include "ui_allscreen.h"

#include <QDialog>
#include <QTimer>

// The full-screen view: a borderless window as large as the screen that the video
// moves into. It closes on a double-click, or by itself once playback has stopped.
class Tshowfull : public QDialog {
    Q_OBJECT
public:
    explicit Tshowfull(QWidget *parent = nullptr);

    // Display := this view, DisplayArea := the whole of pb.
    void AttachVideo();

    void FormActivate();
    void Timer1Timer();
    void pbDblClick();
    void FormClose();

protected:
    void showEvent(QShowEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void done(int result) override;

private:
    Ui::Tshowfull ui;
    QTimer Timer1;
};

extern Tshowfull *showfull;
