#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QObject>
#include <QString>
#include <QUrlQuery>

#include <functional>
#include <memory>
#include <optional>

class ClientLimits;
class QAbstractHttpServer;
class QWebSocket;

struct HttpReply;

// What the server was asked, as the room's API reads it.
struct HttpRequest {
    enum class Method { Get, Post, Delete, Other };
    Method method = Method::Other;
    QString path; // decoded, e.g. "/r/TOKEN/api/queue"
    QUrlQuery query;
    QByteArray body;
    QString client; // the peer's address
    // For an answer given later (work done on a worker): called once, on the server's
    // thread; an answer for a client gone by then is dropped.
    std::function<void(const HttpReply &)> answerLater;
};

// What it answers.
struct HttpReply {
    int status = 200;
    QByteArray type;
    QByteArray body;
};

// The one place that speaks Qt HTTP Server's API, a technical preview that changes in
// Qt 6.5: every request goes to one handler, whatever its path, and its answer is written
// back. Runs on the thread it lives on (the GUI thread's event loop); the handler answers
// at once, or gives no answer and calls the request's answerLater when it has one.
class HttpServerAdapter : public QObject {
    Q_OBJECT
public:
    using Handler = std::function<std::optional<HttpReply>(const HttpRequest &)>;

    explicit HttpServerAdapter(Handler handler, QObject *parent = nullptr);
    ~HttpServerAdapter() override;

    // Listens on `address` (empty: every address of this machine) and `port` (0: any
    // free one); the port listened on, or 0 and the reason in `why`.
    quint16 listen(const QString &address, quint16 port, QString &why);

signals:
    // A client upgraded to a WebSocket, on any path (Qt 6.4 upgrades before a handler
    // sees the request): the receiver owns it and closes what it does not want.
    void webSocketOpened(QWebSocket *socket);

private:
    std::unique_ptr<QAbstractHttpServer> m_server;
    ClientLimits *m_limits = nullptr; // owned by m_server
};
