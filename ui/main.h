#pragma once

#include "core/ChannelChoice.h"
#include "core/PlayerState.h"
#include "core/RequestQueue.h"
#include "platform/MediaDevice.h"
#include "ui_main.h"

#include <QTimer>
#include <QWidget>

class Library;
class PlaybackErrorsWindow;
class RequestPanel;
class SongFinder;

// The main window: video area, playlist, song details, transport, volume and status.
class Tmainform : public QWidget {
    Q_OBJECT
public:
    explicit Tmainform(Library &library, QWidget *parent = nullptr);
    ~Tmainform() override;

    // What plays: the playlist entry, the file, and a ".dat" file's pending rename.
    const PlayerState &playerState() const { return player; }
    // The progress tick runs: playback goes on (the pause button and the end of the
    // playlist stop it).
    bool isTracking() const { return Timer1.isActive(); }
    // Plays the open medium on, as it was before the screenshot window held it still.
    void resumePlayback();
    // The video goes into `display`, its picture over `area` of it.
    void attachVideoTo(QWidget *display, const QRect &area);
    // While the video is shown in `display`, its picture moves to `area` of it.
    void followVideoArea(const QWidget *display, const QRect &area);

    // The ".dat" file that plays under a temporary ".mpeg" name, as {own name, name on
    // disk}; both empty when none does. A directory scan lists it by its own name.
    PendingRename playingRename() const;

    // A second copy of the program asked this one to come to the front.
    void restoreFromAnotherCopy(const QString &activationToken = QString());
    // Files named on the command line or handed over by another copy: the first plays as
    // "打开" plays it, the others that are library entries join the request queue (the
    // rest are named on stderr). Before the playlist is first built they wait for it.
    void openFiles(const QStringList &files);
    // Files that are library entries join the request queue, the others are named on
    // stderr; when nothing plays, the first request starts.
    void requestFiles(const QStringList &files);

    // For the desktop's media controls: what plays and how, read from the device and the
    // sliders. Nothing open: no file, record 0, position and length 0.
    MediaDevice::Mode playbackMode() const { return MediaPlayer1.mode(); }
    // The file as the user knows it, and its library record (0 for a file opened on its own).
    QString playingFile() const;
    qint64 playingRecord() const;
    // In the device's units.
    int playingPosition() const;
    int playingLength() const;
    // Jumps as a release on the progress slider does; a paused medium stays paused.
    void seekTo(int units);
    // The overall volume slider (0..255); a new level runs the slider's own handler.
    int overallVolume() const;
    void setOverallVolume(int level);

signals:
    // The device opened, closed, played, paused or stopped.
    void playbackChanged();
    // The position was set anew, not reached by playing on.
    void positionJumped();
    void overallVolumeChanged();

public:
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
    // The volume word and slider level the last change of a volume slider set.
    quint32 volumeWord() const { return VolumeWord; }
    qint32 sliderLevel() const { return SliderLevel; }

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
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void setUpControls();
    void connectHandlers();
    void showVideoAreaFor(const QString &file);
    // "打开" without the dialog: `file` becomes the current file and plays.
    void playFile(const QString &file);
    // The current file as the user knows it (a playing ".dat" file by its own name).
    QString userFileName() const;
    // FileName := CurrentFile, the video area shown or hidden for it, Open.
    void openCurrentFile();
    void showStoredDetails();
    // Another player changed the library: the playlist is built again, with the entry
    // that plays and the selection kept on their songs.
    void reloadChangedPlaylist();
    void connectSearch();
    void holdPlaylistOut();
    void showSearchResults();
    int playlistRowOf(int shownRow) const;
    // Plays the result in row `shownRow` of the list, as a double-click does.
    void playFound(int shownRow);
    void connectRequests();
    // The side panel shows the request queue in the playlist's place, or the playlist.
    void showRequests(bool shown);
    // 点歌: the entry in row `shownRow` of the list joins the request queue; when
    // nothing plays, it starts at once.
    void requestFound(int shownRow);
    // Nothing plays: no medium is open, or it was stopped.
    bool nothingPlays() const;
    void skipSong();
    void restartSong();
    // The queue as the song after takes it; a queue that cannot be stored is said in
    // the status bar, and stored with its next change.
    void takeRequests(const RequestQueue &queue);
    // The channel choice remembered for the file about to open, put in force before
    // its first sample.
    void applyRememberedChannel();
    // A channel choice made while a song plays is remembered for that song.
    void rememberChannelChoice(ChannelChoice choice);
    // Puts `choice` in force and shows it on the radio buttons.
    void putChannelChoice(ChannelChoice choice);
    // V: the other side from the one in force (原唱/伴唱), not remembered.
    void toggleVocalSide();
    void connectKeys();
    QRegion controlsOverVideoPanel() const;
    void focusSearch();
    // Moves the medium by `ms`, as seekTo() does.
    void jumpBy(int ms);
    // M: 静, or back to the choice before it.
    void toggleMute();
    int playlistCount() const;
    // A medium that ended while the progress tick runs: the tick now.
    void actOnEnd();
    void advanceToNextEntry();
    void stopAtEndOfPlaylist();
    PlaylistPaths playlistPaths() const;
    int playlistIndexOfPath(const QString &path) const;

    Ui::Tmainform ui;
    MediaDevice MediaPlayer1;
    QTimer Timer1; // progress and auto-advance
    QTimer Timer2; // clock
    PlayerState player;
    quint32 VolumeWord = 0;
    qint32 SliderLevel = 0;

    Library &m_library;
    bool m_activated = false;
    bool m_playlistPending = true; // until the first activation has built it
    QStringList m_pendingFiles;
    PlaybackErrorsWindow *m_playbackErrors;
    SongFinder *m_finder;
    RequestPanel *m_requests;
    class QRadioButton *m_choiceBeforeMute = nullptr;
};

extern Tmainform *mainform;
