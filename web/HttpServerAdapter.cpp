#include "web/HttpServerAdapter.h"

#include "web/ClientLimits.h"

#include <QAbstractHttpServer>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QTcpServer>
#include <QPointer>
#include <QTcpSocket>
#include <QWebSocket>

namespace {

HttpRequest::Method methodOf(QHttpServerRequest::Method method)
{
    switch (method) {
    case QHttpServerRequest::Method::Get:
        return HttpRequest::Method::Get;
    case QHttpServerRequest::Method::Post:
        return HttpRequest::Method::Post;
    case QHttpServerRequest::Method::Delete:
        return HttpRequest::Method::Delete;
    default:
        return HttpRequest::Method::Other;
    }
}

// An answer written on the connection itself, as the responder writes one: for answers
// given after the request's handling returned, when the request is no longer there.
void writeLater(QTcpSocket *socket, const HttpReply &reply)
{
    const QByteArray reason = reply.status == 200 ? "OK" : reply.status == 429 ? "Too Many Requests" : "Error";
    QByteArray head = "HTTP/1.1 " + QByteArray::number(reply.status) + ' ' + reason + "\r\n";
    head += "Content-Type: " + (reply.type.isEmpty() ? QByteArray("text/plain") : reply.type) + "\r\n";
    head += "Cache-Control: no-store\r\nX-Content-Type-Options: nosniff\r\n";
    head += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\n\r\n";
    socket->write(head + reply.body);
}

class Server : public QAbstractHttpServer {
public:
    explicit Server(HttpServerAdapter::Handler handler) : m_handler(std::move(handler)) {}

protected:
    bool handleRequest(const QHttpServerRequest &request, QTcpSocket *socket) override
    {
        // Qt 6.4 asks here first, then upgrades the socket itself: an answer written now
        // would come before its "101 Switching Protocols".
        if (request.value("upgrade").compare("websocket", Qt::CaseInsensitive) == 0)
            return true;
        HttpRequest asked;
        asked.method = methodOf(request.method());
        asked.path = request.url().path(QUrl::FullyDecoded);
        asked.query = request.query();
        asked.body = request.body();
        asked.client = request.remoteAddress().toString();
        // An answer is written as its head and its body: without this the body waits for
        // the client's delayed acknowledgement (some 40 ms) on every request.
        socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        asked.answerLater = [socket = QPointer<QTcpSocket>(socket)](const HttpReply &reply) {
            if (socket && socket->state() == QAbstractSocket::ConnectedState)
                writeLater(socket, reply);
        };
        const std::optional<HttpReply> answered = m_handler(asked);
        if (!answered)
            return true;
        const HttpReply &reply = *answered;
        QHttpServerResponder responder = makeResponder(request, socket);
        // Answers are never to be kept by a browser or a proxy: the queue moves.
        responder.write(reply.body, {{"Content-Type", reply.type.isEmpty() ? QByteArray("text/plain") : reply.type},
                                     {"Cache-Control", "no-store"},
                                     {"X-Content-Type-Options", "nosniff"}},
                        QHttpServerResponder::StatusCode(reply.status));
        return true;
    }
    void missingHandler(const QHttpServerRequest &request, QTcpSocket *socket) override
    {
        makeResponder(request, socket).write(QHttpServerResponder::StatusCode::NotFound);
    }

private:
    HttpServerAdapter::Handler m_handler;
};

} // namespace

HttpServerAdapter::HttpServerAdapter(Handler handler, QObject *parent)
    : QObject(parent), m_server(std::make_unique<Server>(std::move(handler)))
{
    connect(m_server.get(), &QAbstractHttpServer::newWebSocketConnection, this, [this] {
        while (m_server->hasPendingWebSocketConnections())
            if (std::unique_ptr<QWebSocket> socket = m_server->nextPendingWebSocketConnection()) {
                if (m_limits)
                    m_limits->keepOpen(socket->peerAddress(), socket->peerPort());
                emit webSocketOpened(socket.release());
            }
    });
}

HttpServerAdapter::~HttpServerAdapter() = default;

quint16 HttpServerAdapter::listen(const QString &address, quint16 port, QString &why)
{
    QHostAddress host(QHostAddress::Any);
    if (!address.isEmpty() && !host.setAddress(address)) {
        why = QStringLiteral("监听地址 %1 无效").arg(address);
        return 0;
    }
    // A server of our own first, so that a port in use is told with its reason, and
    // the connections are kept within bounds.
    auto tcp = std::make_unique<ClientLimits>();
    if (!tcp->listen(host, port)) {
        why = tcp->serverError() == QAbstractSocket::AddressInUseError
                  ? QStringLiteral("端口 %1 已被占用").arg(port)
                  : QStringLiteral("无法监听 %1:%2（%3）").arg(address.isEmpty() ? QStringLiteral("*") : address)
                        .arg(port)
                        .arg(tcp->errorString());
        return 0;
    }
    const quint16 listening = tcp->serverPort();
    // Deleted with the server, whoever else holds it.
    m_limits = tcp.release();
    m_limits->setParent(m_server.get());
    m_server->bind(m_limits);
    return listening;
}
