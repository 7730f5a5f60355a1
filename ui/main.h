#pragma once

#include "core/PlayerState.h"
#include "platform/MediaDevice.h"
#include "ui_main.h"

#include <QTimer>
#include <QWidget>

class Library;
class PlaybackErrorsWindow;

// The main window: video area, playlist, song details, transport, volume and status.
class Tmainform : public QWidget {
    Q_OBJECT
public:
    explicit Tmainform(Library &library, QWidget *parent = nullptr);
    ~Tmainform() override;

    // The controls by their names; the other windows and the tests reach them here.
    Ui::Tmainform ui;
    MediaDevice MediaPlayer1;
    QTimer Timer1; // progress and auto-advance
    QTimer Timer2; // clock
    PlayerState player;

    // The ".dat" file that plays under a temporary ".mpeg" name, as {own name, name on
    // disk}; both empty when none does. A directory scan lists it by its own name.
    PendingRename playingRename() const;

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
    void b4Click();
    void b9Click();
    void b10Click();
    void PaintBox1DblClick();
    void b11Click();
    void Timer1Timer();
    void Timer2Timer();
    // The volume sliders follow every change of position the user makes (drag, click,
    // keyboard, wheel); the level sent is the position after the change.
    void suiTrackBar1Change();
    void suiTrackBar2Change();
    void suiTrackBar3Change();
    void suiRadioButton1Click();
    void suiRadioButton2Click();
    void r3Click();
    void suiRadioButton4Click();

    // Volume and channels, by action code: 1 left, 2 right, 3 overall volume; 4 left
    // only, 5 right only, 6 both, 7 no channel.
    void SetAudio(unsigned code);
    quint32 VolumeWord = 0;
    qint32 SliderLevel = 0;

    void EnablePlayControls(bool enabled);
    void PrepareCurrentFile();
    void PlayCurrent();
    void ShowTimes();
    void ShowSongInfo();
    // Display := the video panel, DisplayArea := the video area inside it.
    void AttachVideoToPanel();
    // Attaches the video where it is watched: the full-screen view while that is open
    // (so an auto-advance keeps playing there), the video panel otherwise.
    void AttachVideo();

protected:
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void setUpControls();
    void connectHandlers();
    void showVideoAreaFor(const QString &file);
    // The current file as the user knows it (a playing ".dat" file by its own name).
    QString userFileName() const;
    // FileName := CurrentFile, the video area shown or hidden for it, Open.
    void openCurrentFile();
    void showStoredDetails();
    // Another player changed the library: the playlist is built again, with the entry
    // that plays and the selection kept on their songs.
    void reloadChangedPlaylist();
    void advanceToNextEntry();
    void stopAtEndOfPlaylist();
    QStringList playlistPaths() const;

    Library &m_library;
    bool m_activated = false;
    PlaybackErrorsWindow *m_playbackErrors;
};

extern Tmainform *mainform;
