#pragma once

#include "core/PlayerState.h"
#include "platform/MediaDevice.h"
#include "ui_main.h"

#include <QTimer>
#include <QWidget>

// The main window: video area, playlist, song details, transport, volume and status.
class Tmainform : public QWidget {
    Q_OBJECT
public:
    explicit Tmainform(QWidget *parent = nullptr);
    ~Tmainform() override;

    // The controls by their names; the other windows and the tests reach them here.
    Ui::Tmainform ui;
    MediaDevice MediaPlayer1;
    QTimer Timer1; // progress and auto-advance
    QTimer Timer2; // clock
    PlayerState player;

    // A second copy of the program asked this one to come to the front.
    void restoreFromAnotherCopy();

    void FormActivate();
    void FormClose();
    void b1Click();
    void sbDblClick();
    void b2Click();
    void b3Click();
    void b5Click();
    void b6Click();
    void b7Click();
    void b8Click();
    void sb1MouseUp();
    void b9Click();
    void b11Click();
    void Timer1Timer();
    void Timer2Timer();

    void EnablePlayControls(bool enabled);
    void PrepareCurrentFile();
    void PlayCurrent();
    void ShowTimes();
    void ShowSongInfo();
    // Display := the video panel, DisplayArea := the video area inside it.
    void AttachVideoToPanel();

protected:
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void setUpControls();
    void connectHandlers();
    void showVideoAreaFor(const QString &file);
    void advanceToNextEntry();
    void stopAtEndOfPlaylist();
    QStringList playlistPaths() const;

    bool m_activated = false;
};

extern Tmainform *mainform;
