#pragma once

#include <QHostAddress>
#include <QList>
#include <QPointer>
#include <QTcpServer>

class QTcpSocket;

// The room's listening socket, with the limits a server on a room's network keeps: at
// most `maxConnections` at once (more are closed as they come), and a connection idle
// for `idleMs` is closed, except one upgraded to a WebSocket, which its pings look after.
class ClientLimits : public QTcpServer {
    Q_OBJECT
public:
    static constexpr int MaxConnections = 500;
    static constexpr int IdleMs = 30000;

    explicit ClientLimits(int maxConnections = MaxConnections, int idleMs = IdleMs, QObject *parent = nullptr)
        : QTcpServer(parent), m_maxConnections(maxConnections), m_idleMs(idleMs)
    {
    }
    qsizetype connections() const { return m_open.size(); }
    // The connection from `peer`:`port` became a WebSocket: it is no longer closed for idling.
    void keepOpen(const QHostAddress &peer, quint16 port);

protected:
    void incomingConnection(qintptr descriptor) override;

private:
    int m_maxConnections;
    int m_idleMs;
    QList<QPointer<QTcpSocket>> m_open;
};
