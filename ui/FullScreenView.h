#pragma once

#include "ui_allscreen.h"

#include <QDialog>

class PlaybackSession;

// The full-screen view: a borderless window as large as the screen that the video
// moves into. It closes on a double-click, or by itself once playback has stopped.
class Tshowfull : public QDialog {
    Q_OBJECT
public:
    explicit Tshowfull(PlaybackSession &session, QWidget *parent = nullptr);

    // Display := this view, DisplayArea := the whole of pb, for every medium until the
    // view closes.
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
    PlaybackSession &m_session;
};

extern Tshowfull *showfull;
