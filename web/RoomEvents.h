#pragma once

#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QTimer>

class QWebSocket;

// The phones that follow the room live: each an open WebSocket, told of every change as
// one JSON text message. A phone that stops answering the pings (every PingMs) is let go;
// beyond MaxClients, a new one is turned away. Nothing here waits on a client: a phone
// that reads slowly only queues its own messages.
class RoomEvents : public QObject {
    Q_OBJECT
public:
    static constexpr int MaxClients = 500;
    static constexpr int PingMs = 20000;

    explicit RoomEvents(QObject *parent = nullptr);
    ~RoomEvents() override;

    // Takes `socket` in and tells it `first` (the whole state, so a phone that comes back
    // never shows an old queue), or closes it when there are already MaxClients.
    void take(QWebSocket *socket, const QJsonObject &first);
    void tell(const QJsonObject &event);
    qsizetype clients() const { return m_clients.size(); }

private:
    void ping();

    QList<QWebSocket *> m_clients;
    QTimer m_pings;
};
