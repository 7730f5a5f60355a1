/*
 * Caps the sockets held at once and disconnects those that stay idle, unless keepOpen() has
 * stopped their timer.
 */
#include "web/ClientLimits.h"

#include <QTcpSocket>
#include <QTimer>

#include <unistd.h>

void ClientLimits::incomingConnection(qintptr descriptor)
{
    // An entry turns null only when its socket is deleted, so a disconnected but undeleted one
    // still takes a place.
    m_open.removeIf([](const QPointer<QTcpSocket> &socket) { return socket.isNull(); });
    if (m_open.size() >= m_maxConnections) {
        ::close(int(descriptor));
        return;
    }
    auto *socket = new QTcpSocket(this);
    if (!socket->setSocketDescriptor(descriptor)) {
        delete socket;
        return;
    }
    m_open.append(socket);
    auto *idle = new QTimer(socket);
    idle->setObjectName(QStringLiteral("idle"));
    idle->setSingleShot(true);
    idle->setInterval(m_idleMs);
    connect(idle, &QTimer::timeout, socket, &QTcpSocket::disconnectFromHost);
    connect(socket, &QTcpSocket::readyRead, idle, qOverload<>(&QTimer::start));
    // Written bytes restart the countdown too, so a long reply to a silent client is not cut off
    // while it still flows.
    connect(socket, &QTcpSocket::bytesWritten, idle, qOverload<>(&QTimer::start));
    idle->start();
    addPendingConnection(socket);
}

void ClientLimits::keepOpen(const QHostAddress &peer, quint16 port)
{
    for (const QPointer<QTcpSocket> &socket : std::as_const(m_open))
        if (socket && socket->peerPort() == port && socket->peerAddress().isEqual(peer))
            if (auto *idle = socket->findChild<QTimer *>(QStringLiteral("idle")))
                idle->stop();
}
