/*
 * Runs the phones' side of the room: setRoom() starts or stops the HTTP server, and signals of the
 * library and the session become messages to the phones. Requests come in through answer() and
 * WebSockets through follow(), and both pass underRoom(), which checks the token before anything
 * else is done. What is left of the path goes to the API, or picks the page or the event stream.
 */
#include "web/RoomServer.h"

#include "core/AppError.h"
#include "library/Library.h"
#include "session/PlaybackSession.h"
#include "web/LocalAddress.h"

#include <QFile>
#include <QWebSocket>

namespace {

HttpReply notFound()
{
    return {404, {}, {}};
}

// A file of the phone page, built into the program.
HttpReply pageFile(const QString &name, const QByteArray &type)
{
    QFile file(QStringLiteral(":/web/") + name);
    if (!file.open(QIODevice::ReadOnly))
        return notFound();
    return {200, type, file.readAll()};
}

} // namespace

RoomServer::RoomServer(Library &library, PlaybackSession &session, QObject *parent)
    : QObject(parent), m_library(library), m_session(session), m_token(RoomToken::load()), m_api(library, session)
{
    // Every change is told to the phones as it happens, after the API has it.
    connect(&library, &Library::requestsChanged, this, [this] {
        // The version moves before the message is built, since tell() reads it.
        m_api.changed();
        tell(QStringLiteral("queue"));
    });
    connect(&session, &PlaybackSession::started, this, [this] {
        m_api.changed();
        tell(QStringLiteral("playing"));
    });
    // Changes of mode, key, level and singing leave the version alone, so a "state" message
    // carries that of the last queue or playing change.
    connect(&session, &PlaybackSession::modeChanged, this, [this] { tell(QStringLiteral("state")); });
    connect(&session, &PlaybackSession::keyChanged, this, [this] { tell(QStringLiteral("state")); });
    connect(&session, &PlaybackSession::overallLevelChanged, this, [this] { tell(QStringLiteral("state")); });
    connect(&session, &PlaybackSession::singingChanged, this, [this] { tell(QStringLiteral("state")); });
}

RoomServer::~RoomServer() = default;

void RoomServer::setRoom(const RoomSettings &room)
{
    // The configured URL is not compared: it alters what url() returns, not the socket, and needs
    // no restart.
    const bool same = room.webEnabled == m_room.webEnabled && room.webPort == m_room.webPort
                   && room.webAddress == m_room.webAddress;
    m_room = room;
    // With the same settings a running server is left alone, and so is one that is switched off.
    // One that is enabled but failed to listen is tried again, for a port that has since come
    // free.
    if (same && (isListening() || !room.webEnabled)) {
        emit stateChanged(); // the URL may have changed
        return;
    }
    // The old server must go first, or a new one on the same port would find it taken. This also
    // clears the last problem, before listen() may set a new one.
    stop();
    if (room.webEnabled) {
        m_http = std::make_unique<HttpServerAdapter>([this](const HttpRequest &request) { return answer(request); });
        connect(m_http.get(), &HttpServerAdapter::webSocketOpened, this, &RoomServer::follow);
        m_port = m_http->listen(room.webAddress, room.webPort, m_problem);
        // Port 0 means listening failed: the adapter is dropped, while m_problem keeps the reason.
        if (!m_port)
            m_http.reset();
    }
    emit stateChanged();
}

void RoomServer::stop()
{
    m_http.reset();
    m_port = 0;
    m_problem.clear();
}

QString RoomServer::url() const
{
    if (!isListening())
        return {};
    QString base = m_room.webUrl;
    // Uses the port really listened on, which differs from the setting when that is 0.
    if (base.isEmpty())
        base = QStringLiteral("http://%1:%2").arg(m_room.webAddress.isEmpty() ? localAddress() : m_room.webAddress).arg(m_port);
    // A configured base may end in slashes, which would double the one before "r".
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    // The last slash is needed: underRoom() refuses a path without it, and a browser resolves the
    // page's relative links beneath it.
    return QStringLiteral("%1/r/%2/").arg(base, m_token.text());
}

void RoomServer::renewToken()
{
    // The token is compared on each request, so links with the old one stop matching from here on.
    m_token = RoomToken::renew();
    emit stateChanged();
}

std::optional<QStringView> RoomServer::underRoom(QStringView path) const
{
    if (!path.startsWith(u"/r/"))
        return std::nullopt;
    // The search starts at 3, past "/r/". "/r/TOKEN/api/queue" gives "api/queue", "/r/TOKEN/"
    // gives an empty view, and "/r/TOKEN" gives nothing. The result is a view into `path`, so the
    // caller's string must outlive it.
    const qsizetype slash = path.indexOf(u'/', 3);
    if (slash < 0 || !m_token.matches(path.mid(3, slash - 3)))
        return std::nullopt;
    return path.mid(slash + 1);
}

void RoomServer::follow(QWebSocket *socket)
{
    // Only the room's own phones follow it; others are let go at once.
    const QString path = socket->requestUrl().path(QUrl::FullyDecoded);
    const std::optional<QStringView> rest = underRoom(path);
    if (!rest || *rest != u"events") {
        socket->abort();
        socket->deleteLater();
        return;
    }
    QJsonObject state = m_api.queueState();
    state.insert(QStringLiteral("type"), QStringLiteral("hello"));
    // The phone starts from the whole state, and m_events owns the socket from here on.
    m_events.take(socket, state);
}

void RoomServer::tell(const QString &type)
{
    // Spares building the JSON when no phone follows.
    if (m_events.clients() == 0)
        return;
    QJsonObject event = type == u"state" ? m_api.roomState() : m_api.queueState();
    event.insert(QStringLiteral("type"), type);
    // The room's state has no version of its own, so it is added here; for the queue's state this
    // writes the same value again.
    event.insert(QStringLiteral("version"), m_api.version());
    m_events.tell(event);
}

std::optional<HttpReply> RoomServer::answer(const HttpRequest &request)
{
    // "/r/TOKEN/" and what follows; anything else tells nothing.
    const std::optional<QStringView> under = underRoom(request.path);
    if (!under)
        return notFound();
    const QStringView rest = *under;
    // Only a GET of the bare address gives the page; another method goes on to the API, which
    // answers 404.
    if (rest.isEmpty() && request.method == HttpRequest::Method::Get)
        return pageFile(QStringLiteral("index.html"), "text/html; charset=utf-8");
    // An exception never crosses the server's frames, and a client never gets a box shown
    // on the operator's screen: whatever went wrong is the client's 500.
    try {
        // An empty result passes through unchanged: it tells the adapter that the reply comes
        // later.
        return m_api.handle(request, rest);
    } catch (const std::exception &) {
        return HttpReply{500, {}, {}};
    }
}
