/*
 * Answers D-Bus calls for the two MPRIS interfaces by passing them on to MprisPlayer. Property
 * getters read the player afresh at each request, so no copy of its state is kept here. Method
 * calls go through carryOut, which turns an exception into an error reply. Values that come from
 * the bus are clamped or checked before they reach the player, whose seekTo expects a position
 * inside the medium.
 */
#include "desktop/MprisAdaptors.h"

#include "core/AppError.h"

#include <QDBusConnection>

#include <functional>
#include <limits>

namespace {
// A track id has to be a valid object path, which an empty string is not; this one stands for "no
// track".
const QString noTrack = QStringLiteral("/org/mpris/MediaPlayer2/TrackList/NoTrack");

void refuse(const QDBusMessage &call, QDBusError::ErrorType type, const QString &message)
{
    // Tells QtDBus that the answer is sent by hand. Otherwise it would add its own empty reply
    // once the slot returns, and the caller would get two answers to one call.
    call.setDelayedReply(true);
    QDBusConnection::sessionBus().send(call.createErrorReply(type, message));
}

// Runs a command of the caller's; what the player cannot do goes back to the caller as
// a D-Bus error instead of an error box on a screen that nobody may be watching.
void carryOut(const QDBusMessage &call, const std::function<void()> &command)
{
    // The command runs before carryOut returns, so the lambdas may capture a slot's arguments by
    // reference. When nothing is thrown, QtDBus sends the empty success reply by itself.
    try {
        command();
    } catch (const AppError &error) {
        refuse(call, QDBusError::Failed, error.message());
    } catch (const std::exception &error) {
        refuse(call, QDBusError::Failed, QString::fromLocal8Bit(error.what()));
    }
}
} // namespace

MprisRootAdaptor::MprisRootAdaptor(QObject *service, MprisPlayer &player)
    : QDBusAbstractAdaptor(service), m_player(player)
{
}

QString MprisRootAdaptor::identity() const
{
    return QStringLiteral("Vanto播放器");
}

QString MprisRootAdaptor::desktopEntry() const
{
    return QStringLiteral("vanto");
}

QStringList MprisRootAdaptor::supportedUriSchemes() const
{
    return {QStringLiteral("file")};
}

QStringList MprisRootAdaptor::supportedMimeTypes() const
{
    // What the open dialog and the directory scan offer, and what the engine plays.
    return {QStringLiteral("video/mpeg"),      QStringLiteral("video/x-msvideo"),
            QStringLiteral("audio/x-wav"),     QStringLiteral("audio/wav"),
            QStringLiteral("audio/mpeg"),      QStringLiteral("video/mp4"),
            QStringLiteral("video/x-m4v"),     QStringLiteral("video/x-matroska"),
            QStringLiteral("video/webm"),      QStringLiteral("video/quicktime"),
            QStringLiteral("video/x-ms-wmv"),  QStringLiteral("video/x-flv"),
            QStringLiteral("video/mp2t"),      QStringLiteral("audio/flac"),
            QStringLiteral("audio/ogg"),       QStringLiteral("audio/mp4")};
}

void MprisRootAdaptor::Raise(const QDBusMessage &call)
{
    carryOut(call, [this] { m_player.raise(); });
}

void MprisRootAdaptor::Quit(const QDBusMessage &call)
{
    carryOut(call, [this] { m_player.quit(); });
}

MprisPlayerAdaptor::MprisPlayerAdaptor(QObject *service, MprisPlayer &player)
    : QDBusAbstractAdaptor(service), m_player(player)
{
}

QString MprisPlayerAdaptor::statusText(MprisPlayer::Status status)
{
    switch (status) {
    case MprisPlayer::Status::Playing:
        return QStringLiteral("Playing");
    case MprisPlayer::Status::Paused:
        return QStringLiteral("Paused");
    case MprisPlayer::Status::Stopped:
        break;
    }
    // Reached by Stopped through the break. The switch has no default, so a compiler can warn when
    // a new status is not handled.
    return QStringLiteral("Stopped");
}

// Used both for the Metadata property and for the change signal of MprisService, so the two
// describe a track in the same way.
QVariantMap MprisPlayerAdaptor::metadataOf(const MprisTrack &track)
{
    if (track.id.isEmpty())
        return {{QStringLiteral("mpris:trackid"), QVariant::fromValue(QDBusObjectPath(noTrack))}};
    // The variant types decide the D-Bus types: the id must go out as an object path, not a
    // string, and the length as a 64-bit integer of microseconds, so 3 minutes are 180000000.
    QVariantMap metadata{
        {QStringLiteral("mpris:trackid"), QVariant::fromValue(QDBusObjectPath(track.id))},
        {QStringLiteral("mpris:length"), qlonglong(track.lengthUs)},
        {QStringLiteral("xesam:title"), track.title},
        {QStringLiteral("xesam:url"), track.url},
    };
    // The artist entry is a list of strings and is left out when no artist is known, rather than
    // sent empty.
    if (!track.artists.isEmpty())
        metadata.insert(QStringLiteral("xesam:artist"), track.artists);
    return metadata;
}

QString MprisPlayerAdaptor::playbackStatus() const
{
    return statusText(m_player.status());
}

QVariantMap MprisPlayerAdaptor::metadata() const
{
    return metadataOf(m_player.track());
}

double MprisPlayerAdaptor::volume() const
{
    return m_player.volume();
}

void MprisPlayerAdaptor::setVolume(double volume)
{
    // Clients may send any number: 1.5 becomes 1.0 and -0.2 becomes 0.0.
    m_player.setVolume(qBound(0.0, volume, 1.0));
}

qlonglong MprisPlayerAdaptor::position() const
{
    // Without a medium the player is not asked for a position.
    return m_player.hasMedium() ? m_player.positionUs() : 0;
}

bool MprisPlayerAdaptor::hasMedium() const
{
    return m_player.hasMedium();
}

void MprisPlayerAdaptor::Play(const QDBusMessage &call)
{
    carryOut(call, [this] { m_player.play(); });
}

void MprisPlayerAdaptor::Pause(const QDBusMessage &call)
{
    carryOut(call, [this] { m_player.pause(); });
}

void MprisPlayerAdaptor::PlayPause(const QDBusMessage &call)
{
    carryOut(call, [this] { m_player.playPause(); });
}

void MprisPlayerAdaptor::Stop(const QDBusMessage &call)
{
    carryOut(call, [this] { m_player.stop(); });
}

void MprisPlayerAdaptor::Next(const QDBusMessage &call)
{
    carryOut(call, [this] { m_player.next(); });
}

void MprisPlayerAdaptor::Previous(const QDBusMessage &call)
{
    carryOut(call, [this] { m_player.previous(); });
}

void MprisPlayerAdaptor::Seek(qlonglong offset, const QDBusMessage &call)
{
    carryOut(call, [this, offset] {
        if (!m_player.hasMedium())
            return;
        // Past the end is the end of the song; before the start is the start. Offsets
        // come from outside and may be as large as they like.
        qint64 target = 0;
        // On overflow the sum is unusable, so the sign of the offset picks the end: a huge
        // positive offset becomes the largest value and lands in the branch for the end below.
        if (qAddOverflow(m_player.positionUs(), qint64(offset), &target))
            target = offset > 0 ? std::numeric_limits<qint64>::max() : 0;
        // For a song of 200 s at 190 s, +15 s gives 205 s and starts the next song, while at 10 s
        // an offset of -15 s gives -5 s and seeks to 0. Reaching the length exactly also counts as
        // the end.
        if (target >= m_player.track().lengthUs)
            m_player.next();
        else
            m_player.seekTo(qMax<qint64>(0, target));
    });
}

void MprisPlayerAdaptor::SetPosition(const QDBusObjectPath &trackId, qlonglong position,
                                     const QDBusMessage &call)
{
    carryOut(call, [this, &trackId, position] {
        if (!m_player.hasMedium())
            return;
        // A request meant for a song that has since been replaced is stale.
        const MprisTrack track = m_player.track();
        // Unlike Seek, a position outside the song is ignored, not clamped: in a song of 200 s,
        // 200 s itself is already refused and the song plays on. The caller gets an ordinary
        // success reply in either case.
        if (trackId.path() != track.id || position < 0 || position >= track.lengthUs)
            return;
        m_player.seekTo(position);
    });
}

void MprisPlayerAdaptor::OpenUri(const QString &uri, const QDBusMessage &call)
{
    // Refused for every address, without asking the player; the caller gets the address back in
    // the error text.
    refuse(call, QDBusError::NotSupported,
           QStringLiteral("%1: the player opens files from its playlist and its open dialog").arg(uri));
}
