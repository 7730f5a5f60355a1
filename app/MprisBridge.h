#pragma once

#include "desktop/MprisService.h"

#include <QObject>

#include <functional>

class Library;
class PlaybackSession;

// The playback as the desktop's media controls see it: each command is the session's
// verb a button of the main window runs, what plays is read from the session and the
// library, and the session's changes go on to the session bus.
class MprisBridge : public QObject, public MprisPlayer {
    Q_OBJECT
public:
    // What the desktop may ask of the player's window: to come to the front, to end.
    struct WindowActions {
        std::function<void()> raise;
        std::function<void()> quit;
    };
    MprisBridge(PlaybackSession &session, Library &library, WindowActions window, QObject *parent = nullptr);

    // On the session bus; false when it cannot be (the player works on without).
    bool start();

    Status status() override;
    bool hasMedium() override;
    MprisTrack track() override;
    qint64 positionUs() override;
    double volume() override;
    void setVolume(double volume) override;
    void play() override;
    void pause() override;
    void playPause() override;
    void stop() override;
    void next() override;
    void previous() override;
    void seekTo(qint64 positionUs) override;
    void raise() override;
    void quit() override;

private:
    // Counts the openings of media: each one is a track of its own, also the same song
    // played again.
    void followPlayback();
    MprisTrack describeOpenMedium();

    PlaybackSession &m_session;
    WindowActions m_window;
    Library &m_library;
    MprisService m_service;
    bool m_open = false;
    int m_openings = 0;
    int m_describedOpening = 0;
    MprisTrack m_described;
};
