#pragma once

#include "core/ChannelChoice.h"
#include "ui_main.h"

#include <QPointer>
#include <QTimer>
#include <QWidget>

class CaptionStrip;
class Library;
class PlaybackErrorsWindow;
class PlaybackSession;
class SongPanel;

// The main window: video area, playlist, song details, transport, volume and status.
// Its handlers drive the playback session and show what it tells.
class QLabel;
class RoomScreens;
class TvPreview;
class RoomServer;

class Tmainform : public QWidget {
    Q_OBJECT
public:
    Tmainform(Library &library, PlaybackSession &session, QWidget *parent = nullptr);
    ~Tmainform() override;

    // A second copy of the program asked this one to come to the front.
    void restoreFromAnotherCopy(const QString &activationToken = QString());
    // The room's TV window: 房间 opens its settings, and the video area says when the
    // video plays on the TV.
    void setRoomScreens(RoomScreens &screens);
    // 扫码点歌: a server that cannot listen is said in the status bar.
    void setRoomServer(RoomServer &server);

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

    void EnablePlayControls(bool enabled);
    void ShowTimes();
    void ShowSongInfo();
    // The video into the video panel.
    void AttachVideoToPanel();
    // The video where it is watched: the full-screen view while that is open (so an
    // auto-advance keeps playing there), the video panel otherwise.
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
    // What the session tells, shown.
    void connectSession();
    void showStarted(bool asEntry);
    void showStoredDetails();
    void showStatusNote(const QString &note, const QString &details = QString());
    // Shows `choice` on the radio buttons.
    void showChannelChoice(ChannelChoice choice);
    void connectKeys();
    QList<std::pair<QRect, bool>> neighboursOverVideoPanel() const;
    QRect visibleVideoArea() const;
    QRegion controlsOverVideoPanel() const;
    void focusSearch();

    Ui::Tmainform ui;
    QTimer Timer2; // clock

    Library &m_library;
    PlaybackSession &m_session;
    bool m_activated = false;
    PlaybackErrorsWindow *m_playbackErrors;
    SongPanel *m_panel = nullptr;
    CaptionStrip *m_strip = nullptr;
    QLabel *m_onTv = nullptr;
    TvPreview *m_tvPreview = nullptr;
    QPointer<RoomServer> m_roomServer; // gone before the window at the end
    QLabel *m_requestCode = nullptr; // 扫码点歌's code while nothing plays
    void showRequestCode();
    RoomScreens *m_roomScreens = nullptr;
    void showVideoOnTv(bool onTv);
    void placeOnTvNote();
};

extern Tmainform *mainform;
