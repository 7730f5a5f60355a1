/*
 * Holds the open sockets in m_clients, sends them the same text, and drops those that fall silent.
 * A socket leaves the list through its disconnected signal, which abort() can raise at once, so
 * loops that abort must not walk the live list.
 */
#include "web/RoomEvents.h"

#include <QJsonDocument>
#include <QWebSocket>

RoomEvents::RoomEvents(QObject *parent) : QObject(parent)
{
    m_pings.setInterval(PingMs);
    connect(&m_pings, &QTimer::timeout, this, &RoomEvents::ping);
    m_pings.start();
}

RoomEvents::~RoomEvents()
{
    // Disconnected first, or abort() would run the handler that removes the socket from the list
    // being walked.
    for (QWebSocket *socket : std::as_const(m_clients)) {
        socket->disconnect(this);
        socket->abort();
        delete socket;
    }
}

void RoomEvents::take(QWebSocket *socket, const QJsonObject &first)
{
    socket->setParent(this);
    if (m_clients.size() >= MaxClients) {
        socket->close(QWebSocketProtocol::CloseCodeTooMuchData, QStringLiteral("too many phones"));
        socket->deleteLater();
        return;
    }
    m_clients.append(socket);
    // Starts as answered, so a ping round soon after joining does not drop the phone.
    socket->setProperty("answered", true);
    connect(socket, &QWebSocket::pong, socket, [socket] { socket->setProperty("answered", true); });
    connect(socket, &QWebSocket::disconnected, this, [this, socket] {
        m_clients.removeOne(socket);
        socket->deleteLater();
    });
    socket->sendTextMessage(QString::fromUtf8(QJsonDocument(first).toJson(QJsonDocument::Compact)));
}

void RoomEvents::tell(const QJsonObject &event)
{
    const QString text = QString::fromUtf8(QJsonDocument(event).toJson(QJsonDocument::Compact));
    for (QWebSocket *socket : std::as_const(m_clients))
        socket->sendTextMessage(text);
}

void RoomEvents::ping()
{
    // A phone that did not answer the last ping is gone (locked, out of the room).
    for (QWebSocket *socket : QList<QWebSocket *>(m_clients)) {
        if (!socket->property("answered").toBool()) {
            socket->abort();
            continue;
        }
        // Cleared until the pong sets it again: a phone that vanishes is dropped 20 to 40 seconds
        // later.
        socket->setProperty("answered", false);
        socket->ping();
    }
}
