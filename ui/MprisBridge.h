#pragma once

#include "platform/MprisService.h"

#include <QObject>

class Library;
class Tmainform;

// The main window as the desktop's media controls see it: each command runs the
// window's own handler (so its buttons, captions and timers follow), what plays is read
// from the window and the library, and the window's changes go on to the session bus.
class MprisBridge : public QObject, public MprisPlayer {
    Q_OBJECT
public:
    MprisBridge(Tmainform &window, Library &library, QObject *parent = nullptr);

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

    Tmainform &m_window;
    Library &m_library;
    MprisService m_service;
    bool m_open = false;
    int m_openings = 0;
    int m_describedOpening = 0;
    MprisTrack m_described;
};
