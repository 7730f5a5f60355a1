/*
 * Publishes the player on the session bus and announces what changes. The player's side reports
 * through noteChange and noteJump, which merely queue one flush for the next turn of the event
 * loop. The flush compares the player's present state with m_shown, the state last announced, and
 * sends the differences. Until start has succeeded, nothing is queued or sent.
 */
#include "desktop/MprisService.h"

#include "desktop/MprisAdaptors.h"

#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>
#include <QTimer>

Q_LOGGING_CATEGORY(lcDesktop, "vanto.desktop", QtInfoMsg)


MprisService::MprisService(MprisPlayer &player, QObject *parent)
    : QObject(parent), m_player(player), m_playerAdaptor(new MprisPlayerAdaptor(this, player))
{
    // Needs no member: as a child of this object it is found by the export and deleted along with
    // it.
    new MprisRootAdaptor(this, player);
}

MprisService::~MprisService()
{
    if (!m_started)
        return;
    QDBusConnection bus = QDBusConnection::sessionBus();
    bus.unregisterService(QLatin1String(busName));
    bus.unregisterObject(QLatin1String(objectPath));
}

bool MprisService::start()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        qCWarning(lcDesktop).noquote()
            << "no session bus, media keys and playerctl cannot reach the player:"
            << bus.lastError().message();
        return false;
    }
    // The object comes before the name, so whoever sees the name appear can already call it. If
    // the name cannot be taken, the object is withdrawn again.
    if (!bus.registerObject(QLatin1String(objectPath), this, QDBusConnection::ExportAdaptors)) {
        qCWarning(lcDesktop).noquote() << "the media player object cannot be exported:"
                                       << bus.lastError().message();
        return false;
    }
    if (!bus.registerService(QLatin1String(busName))) {
        qCWarning(lcDesktop).noquote() << "the name" << busName
                                       << "cannot be taken:" << bus.lastError().message();
        bus.unregisterObject(QLatin1String(objectPath));
        return false;
    }
    m_started = true;
    // The starting point for comparisons; clients that arrive later read the properties
    // themselves.
    m_shown = current();
    return true;
}

void MprisService::noteChange()
{
    queueFlush();
}

void MprisService::noteJump()
{
    m_jumped = true;
    queueFlush();
}

MprisService::Shown MprisService::current() const
{
    return {m_player.status(), m_player.hasMedium(), m_player.track(), m_player.volume()};
}

void MprisService::queueFlush()
{
    // A handler changes several things in a row (close, open, play): told once, after it.
    if (!m_started || m_flushQueued)
        return;
    // Three calls of noteChange in one handler thus lead to a single flush, which sees the final
    // state.
    m_flushQueued = true;
    QTimer::singleShot(0, this, [this] { flush(); });
}

void MprisService::flush()
{
    // Reset first, so a change noted while flushing queues another flush.
    m_flushQueued = false;
    const Shown now = current();
    QVariantMap changed;
    if (now.status != m_shown.status)
        changed.insert(QStringLiteral("PlaybackStatus"), MprisPlayerAdaptor::statusText(now.status));
    if (now.track != m_shown.track)
        changed.insert(QStringLiteral("Metadata"), MprisPlayerAdaptor::metadataOf(now.track));
    if (now.volume != m_shown.volume)
        changed.insert(QStringLiteral("Volume"), now.volume);
    if (now.hasMedium != m_shown.hasMedium) {
        for (const char *name : {"CanGoNext", "CanGoPrevious", "CanPlay", "CanPause", "CanSeek"})
            changed.insert(QLatin1String(name), now.hasMedium);
    }
    m_shown = now;
    if (!changed.isEmpty()) {
        QDBusMessage signal = QDBusMessage::createSignal(
            QLatin1String(objectPath), QStringLiteral("org.freedesktop.DBus.Properties"),
            QStringLiteral("PropertiesChanged"));
        // The last list would name properties whose new value is withheld; it is empty because the
        // values are sent along.
        signal << QLatin1String(MprisPlayerAdaptor::interfaceName) << changed << QStringList();
        QDBusConnection::sessionBus().send(signal);
    }
    // Sent after the changed properties, so clients know the new track before its position
    // arrives. A jump is dropped when no medium is open.
    if (m_jumped && now.hasMedium)
        emit m_playerAdaptor->Seeked(m_player.positionUs());
    m_jumped = false;
}
