/*
 * Lets the desktop's media controls drive a playback session and read its state. Session signals
 * are passed to the service as a change or a jump, and the service gets its answers through the
 * overrides here. Times cross between the device's units and microseconds, and volume between a 0
 * to 255 level and 0.0 to 1.0. A count of openings ties the cached track description to the medium
 * it was read for.
 */
#include "app/MprisBridge.h"

#include "core/AppError.h"
#include "core/SongRecord.h"
#include "library/Library.h"
#include "session/PlaybackSession.h"

#include <QFileInfo>
#include <QLoggingCategory>
#include <QUrl>

namespace {
constexpr qint64 microsecondsPerSecond = 1000000;
constexpr int sliderTop = 255;

qint64 microseconds(int units)
{
    // Widened before multiplying: as an int the product would overflow from 2148 units on.
    return qint64(units) * microsecondsPerSecond / MediaDevice::UnitsPerSecond;
}

int unitsOf(qint64 microseconds)
{
    // Adding half a second's worth before dividing rounds to the nearest unit: a time worth 1.6
    // units gives 2, where plain division gives 1.
    return int((microseconds * MediaDevice::UnitsPerSecond + microsecondsPerSecond / 2)
               / microsecondsPerSecond);
}
} // namespace

MprisBridge::MprisBridge(PlaybackSession &session, Library &library, WindowActions window, QObject *parent)
    : QObject(parent), m_session(session), m_window(std::move(window)), m_library(library), m_service(*this)
{
    m_open = m_session.mode() != MediaDevice::Mode::NotOpen;
    connect(&m_session, &PlaybackSession::modeChanged, this, [this] { followPlayback(); });
    connect(&m_session, &PlaybackSession::positionJumped, this, [this] { m_service.noteJump(); });
    connect(&m_session, &PlaybackSession::overallLevelChanged, this, [this] { m_service.noteChange(); });
}

bool MprisBridge::start()
{
    return m_service.start();
}

void MprisBridge::followPlayback()
{
    const bool open = m_session.mode() != MediaDevice::Mode::NotOpen;
    // Only the step out of NotOpen counts, so pausing and resuming keep the same track.
    if (open && !m_open)
        ++m_openings;
    m_open = open;
    m_service.noteChange();
}

MprisPlayer::Status MprisBridge::status()
{
    switch (m_session.mode()) {
    case MediaDevice::Mode::Playing:
        return Status::Playing;
    case MediaDevice::Mode::Paused:
        return Status::Paused;
    case MediaDevice::Mode::NotOpen:
    case MediaDevice::Mode::Stopped:
        break;
    }
    // With nothing open this is Stopped too; hasMedium() tells the two apart.
    return Status::Stopped;
}

bool MprisBridge::hasMedium()
{
    return m_session.mode() != MediaDevice::Mode::NotOpen;
}

MprisTrack MprisBridge::track()
{
    if (!hasMedium())
        return {};
    // Read once per opening: the library is asked when a song starts, not at every look.
    if (m_describedOpening != m_openings) {
        m_described = describeOpenMedium();
        m_describedOpening = m_openings;
    }
    return m_described;
}

MprisTrack MprisBridge::describeOpenMedium()
{
    const QString file = m_session.playingFile();
    const qint64 record = m_session.playingRecord();
    MprisTrack track;
    // Record 42 at the third opening ends in 42_3, and played again next in 42_4.
    track.id = QStringLiteral("/io/vanto/track/%1_%2").arg(record).arg(m_openings);
    track.lengthUs = microseconds(m_session.length());
    track.url = QUrl::fromLocalFile(file).toString(QUrl::FullyEncoded);
    track.title = QFileInfo(file).fileName();
    if (record == 0)
        return track;
    try {
        // If this throws, the title is still the file name set above and the artists stay empty.
        const SongRecord song = m_library.storedRecord(record);
        track.title = song[SongRecord::Name];
        track.artists = {song[SongRecord::Sing]};
    } catch (const AppError &error) {
        // The song plays on; the desktop sees its file name.
        qCWarning(lcDesktop).noquote() << error.message();
    }
    return track;
}

qint64 MprisBridge::positionUs()
{
    return microseconds(m_session.position());
}

double MprisBridge::volume()
{
    return double(m_session.overallLevel()) / sliderTop;
}

void MprisBridge::setVolume(double volume)
{
    // Out-of-range values are clamped first: 1.7 gives 255, and 0.5 gives 127.5, rounded to 128.
    m_session.setLevel(PlaybackSession::Level::Overall, qRound(qBound(0.0, volume, 1.0) * sliderTop));
}

void MprisBridge::play()
{
    // Paused: the pause button resumes. Stopped (at the start after 上一曲, at an end):
    // the replay button plays the medium from its start; with nothing open it says so.
    if (status() == Status::Paused)
        m_session.pauseOrResume();
    else if (status() == Status::Stopped)
        m_session.replay();
}

void MprisBridge::pause()
{
    // pauseOrResume() toggles, so without this check a pause sent while paused would resume.
    if (status() == Status::Playing)
        m_session.pauseOrResume();
}

void MprisBridge::playPause()
{
    // The pause button does not start a stopped medium.
    if (status() == Status::Stopped)
        play();
    else
        m_session.pauseOrResume();
}

void MprisBridge::stop()
{
    // 上一曲 puts the medium back at its start and leaves it stopped.
    if (status() != Status::Stopped)
        m_session.previous();
}

void MprisBridge::next()
{
    m_session.next();
}

void MprisBridge::previous()
{
    m_session.previous();
}

void MprisBridge::seekTo(qint64 positionUs)
{
    m_session.seekTo(unitsOf(positionUs));
}

void MprisBridge::raise()
{
    // An empty std::function throws when called, so the bridge's creator must supply both window
    // actions.
    m_window.raise();
}

void MprisBridge::quit()
{
    m_window.quit();
}
