#pragma once

#include <QString>
#include <QStringList>

// What the desktop's media controls are told about the medium that plays.
struct MprisTrack {
    QString id; // an object path unique to this opening of the medium; empty: none open
    qint64 lengthUs = 0;
    QString title;
    QStringList artists;
    QString url;

    bool operator==(const MprisTrack &) const = default;
};

// The player as the session bus service sees it: what it shows and what it may be asked.
// Positions count microseconds. The commands throw AppError when the player cannot
// carry them out; the caller gets that message back as a D-Bus error.
class MprisPlayer {
public:
    enum class Status { Stopped, Playing, Paused };

    virtual ~MprisPlayer() = default;

    virtual Status status() = 0;
    virtual bool hasMedium() = 0;
    virtual MprisTrack track() = 0;
    virtual qint64 positionUs() = 0;
    // 0 (silent) to 1 (full).
    virtual double volume() = 0;
    virtual void setVolume(double volume) = 0;

    virtual void play() = 0;
    virtual void pause() = 0;
    virtual void playPause() = 0;
    virtual void stop() = 0;
    virtual void next() = 0;
    virtual void previous() = 0;
    // Within the medium: 0 <= positionUs < its length.
    virtual void seekTo(qint64 positionUs) = 0;
    virtual void raise() = 0;
    virtual void quit() = 0;
};
