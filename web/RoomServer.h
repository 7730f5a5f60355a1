#pragma once

#include "desktop/RoomSettings.h"
#include "web/HttpServerAdapter.h"
#include "web/RoomApi.h"
#include "web/RoomEvents.h"
#include "web/RoomToken.h"

#include <QObject>

#include <memory>

class Library;
class PlaybackSession;

// 扫码点歌: the room's own web server, on while the room's [web] settings say so. It
// answers only under the room's address /r/TOKEN/ (anything else: 404, and nothing
// told), serves the phone page there and the API under it, on the GUI thread's event
// loop without ever waiting on a client.
class RoomServer : public QObject {
    Q_OBJECT
public:
    RoomServer(Library &library, PlaybackSession &session, QObject *parent = nullptr);
    ~RoomServer() override;

    // Listens, or stops, as `room` says; a port in use is told by problem().
    void setRoom(const RoomSettings &room);
    bool isListening() const { return m_port != 0; }
    quint16 port() const { return m_port; }
    // The room's address as phones are given it; empty while not listening.
    QString url() const;
    // Why the server is not listening although asked to; empty otherwise.
    const QString &problem() const { return m_problem; }
    // 换码: a new token; the old address answers 404 from now on.
    void renewToken();

signals:
    // Listening started or stopped, the address or the problem changed.
    void stateChanged();

private:
    std::optional<HttpReply> answer(const HttpRequest &request);
    void stop();
    // Whether `path` is under the room's address; what follows it there.
    std::optional<QStringView> underRoom(QStringView path) const;
    void follow(QWebSocket *socket);
    void tell(const QString &type);

    Library &m_library;
    PlaybackSession &m_session;
    RoomSettings m_room;
    RoomToken m_token;
    RoomApi m_api;
    RoomEvents m_events;
    std::unique_ptr<HttpServerAdapter> m_http;
    quint16 m_port = 0;
    QString m_problem;
};
