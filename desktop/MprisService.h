#pragma once

#include "desktop/MprisPlayer.h"

#include <QLoggingCategory>
#include <QObject>

// The desktop's side of the player: the session bus and what reaches it.
Q_DECLARE_LOGGING_CATEGORY(lcDesktop)

class MprisPlayerAdaptor;

// The player on the session bus under the media player name the desktop looks for
// (org.mpris.MediaPlayer2.vanto), so that media keys, desktop shells and playerctl reach
// it. Changes are told once the event that made them is done, and only what changed:
// the position moving on as it plays is never told.
class MprisService : public QObject {
    Q_OBJECT
public:
    static constexpr const char *busName = "org.mpris.MediaPlayer2.vanto";
    static constexpr const char *objectPath = "/org/mpris/MediaPlayer2";

    explicit MprisService(MprisPlayer &player, QObject *parent = nullptr);
    ~MprisService() override;

    // Exports the player and takes the name. Without a session bus, or when the name is
    // taken, says so in one line of the log and returns false; the player works on.
    bool start();

    // What the player shows may have changed (status, medium, volume).
    void noteChange();
    // The position was set anew.
    void noteJump();

private:
    struct Shown {
        MprisPlayer::Status status = MprisPlayer::Status::Stopped;
        bool hasMedium = false;
        MprisTrack track;
        double volume = 0;
    };
    Shown current() const;
    void queueFlush();
    // Tells the bus what changed since it was last told, and a jump.
    void flush();

    MprisPlayer &m_player;
    MprisPlayerAdaptor *m_playerAdaptor;
    bool m_started = false;
    bool m_flushQueued = false;
    bool m_jumped = false;
    Shown m_shown;
};
