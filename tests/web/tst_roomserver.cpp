// The room's web server, real and on loopback, asked by a real HTTP client: the API's
// answers, what it refuses and how, and the queue read back from the library's file.
#include "core/RequestName.h"
#include "library/Library.h"
#include "session/PlaybackSession.h"
#include "tests/support/MediaFixtures.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/TestSupport.h"
#include "tests/support/Waits.h"
#include "web/ClientLimits.h"
#include "web/RoomServer.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QWebSocket>

#include <memory>

namespace {

// Sets up a library of four songs, a playback session on it and a room server on a loopback port,
// then talks to the server as phones would. ask() sends one HTTP request and returns status and
// body as an Answer; the tests compare that with the session, the stored queue or the messages on
// a WebSocket. Library, session and server are built once in initTestCase() and shared, while
// init() ends the song and empties the queue before each test. The count of recent searches is not
// reset in between.
struct Answer {
    int status = 0;
    QByteArray body;
    QJsonObject json() const { return QJsonDocument::fromJson(body).object(); }
};

} // namespace

// The order of the slots matters: searchesAreLimited() uses up the allowance for searches, so a
// test that needs a search answered has to stand before it.
class TestRoomServer : public QObject {
    Q_OBJECT
    TestEnvironment m_env;
    MediaFixtures m_media;
    QTemporaryDir m_songs;
    // The playlist's record numbers, in the order the songs are listed in initTestCase(): 0 is
    // 甜蜜蜜, 1 月亮代表我的心, 2 吻别 and 3 长城长.
    QList<qint64> m_records;
    // Each of the next three is built on the ones above it, so they are created in this order and
    // taken down in reverse.
    std::unique_ptr<Library> m_library;
    std::unique_ptr<PlaybackSession> m_session;
    std::unique_ptr<RoomServer> m_server;
    QNetworkAccessManager m_client;

    // Port 0 lets the system pick a free port, which m_server->port() then tells.
    // aPortInUseIsSaid() passes a port that is already taken.
    static RoomSettings listening(quint16 port = 0)
    {
        RoomSettings room;
        room.webEnabled = true;
        room.webPort = port;
        room.webAddress = QStringLiteral("127.0.0.1");
        return room;
    }

    // `path` under the room's address, or from the server's root when it starts with "/".
    Answer ask(const QByteArray &method, const QString &path, const QByteArray &body = {})
    {
        // With "api/queue" the request goes to the room's address, token included. With
        // "/api/queue" it goes to the server's root, which is how the tests ask without a token or
        // with a wrong one.
        const QString url = path.startsWith('/') ? QStringLiteral("http://127.0.0.1:%1%2").arg(m_server->port()).arg(path)
                                                 : m_server->url() + path;
        QNetworkRequest request{QUrl(url)};
        if (!body.isEmpty())
            request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
        // The reply is deleted when this function returns, so status and body are copied into the
        // Answer first.
        std::unique_ptr<QNetworkReply> reply(m_client.sendCustomRequest(request, method, body));
        QSignalSpy finished(reply.get(), &QNetworkReply::finished);
        // The spy is connected after the request is sent, so a reply that has already finished
        // must not be waited for. A timeout gives status 0, which matches none of the expected
        // ones; a refusal such as 404 finishes like any other reply.
        if (!reply->isFinished() && !finished.wait(Waits::eventMs))
            return {};
        return {reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), reply->readAll()};
    }

    // The API takes a song's id as text, so the number is sent as a string.
    QString idOf(int entry) const { return QString::number(m_records.at(entry)); }

    // Asks the server, not the library, so the order compared is the one a phone is shown.
    QStringList queueTitles()
    {
        QStringList titles;
        for (const QJsonValue song : ask("GET", "api/queue").json().value("queue").toArray())
            titles << song.toObject().value("title").toString();
        return titles;
    }

private slots:
    // The songs are stored before the playlist is loaded, and the server comes last, when the
    // songs can be searched and the session is ready.
    void initTestCase()
    {
        m_env.writeMpvConfig(TestEnvironment::nullAudioConfig());
        m_library = std::make_unique<Library>();
        const QList<QPair<QString, QString>> songs = {
            {"甜蜜蜜.wav", "邓丽君"}, {"月亮代表我的心.wav", "邓丽君"}, {"吻别.wav", "张学友"}, {"长城长.wav", "董文华"}};
        // Tones of a minute, so that a song started by a request is still playing when the test
        // looks at it.
        for (const auto &[name, singer] : songs) {
            const QString path = m_songs.filePath(name);
            QVERIFY(QFile::copy(m_media.toneOf(60), path));
            storeSong(*m_library, path, singer, "国语");
        }
        m_library->LoadPlaylist();
        m_records = m_library->playlistRows().records();
        // The tests address songs by their place in this list, so a missing record has to stop the
        // run here.
        QCOMPARE(m_records.size(), songs.size());
        // The index becomes ready some time after loading, while the event loop runs. The search
        // rows of theApiAnswers() depend on it.
        QTRY_VERIFY_WITH_TIMEOUT(m_library->songIndex().isReady(), Waits::eventMs);
        m_session = std::make_unique<PlaybackSession>(*m_library);
        m_session->playlistReady();
        m_server = std::make_unique<RoomServer>(*m_library, *m_session);
        // Setting the room is what starts the listening; problem() gives the reason when it fails.
        m_server->setRoom(listening());
        QVERIFY2(m_server->isListening(), qPrintable(m_server->problem()));
    }

    // The server was built on the session and both on the library, so the users go before what
    // they use.
    void cleanupTestCase()
    {
        m_server.reset();
        m_session.reset();
        m_library.reset();
    }

    // With nothing playing and nothing waiting, the first request of a test starts at once and the
    // second is the first in the queue. The tests count on both.
    void init()
    {
        m_session->end();
        m_library->changeRequests([](RequestQueue &queue) { queue.clear(); });
    }

    // Each way of asking, and its status; what the answer must hold, when anything.
    void theApiAnswers_data()
    {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("holds");
        // The letters are the initials of tian mi mi, the title in pinyin.
        QTest::newRow("search by initials") << QByteArray("GET") << "api/search?q=tmm" << QByteArray() << 200
                                            << "\"title\":\"甜蜜蜜\"";
        QTest::newRow("search with a language") << QByteArray("GET") << "api/search?q=wb&lang=%E5%9B%BD%E8%AF%AD"
                                                << QByteArray() << 200 << "\"singer\":\"张学友\"";
        // The same initials as in the row before. The songs were stored as 国语, so another language
        // finds none, and that is an empty list with status 200, not an error.
        QTest::newRow("search of another language") << QByteArray("GET") << "api/search?q=wb&lang=%E7%B2%A4"
                                                    << QByteArray() << 200 << "{\"results\":[]}";
        // A limit of 0 is refused instead of being raised to a usable value or answered with an
        // empty list.
        QTest::newRow("a limit out of range") << QByteArray("GET") << "api/search?q=t&limit=0" << QByteArray() << 400 << "";
        QTest::newRow("the queue") << QByteArray("GET") << "api/queue" << QByteArray() << 200 << "\"queue\":[]";
        QTest::newRow("another token") << QByteArray("GET") << "/r/00000000000000000000000000000000/api/queue"
                                       << QByteArray() << 404 << "";
        // Without a token the answer is the same 404 as with a wrong one, so it does not show
        // whether the path exists.
        QTest::newRow("no token") << QByteArray("GET") << "/api/queue" << QByteArray() << 404 << "";
        QTest::newRow("the root") << QByteArray("GET") << "/" << QByteArray() << 404 << "";
        QTest::newRow("the page") << QByteArray("GET") << "" << QByteArray() << 200 << "扫码点歌";
        QTest::newRow("not JSON") << QByteArray("POST") << "api/queue" << QByteArray("{") << 400 << "";
        QTest::newRow("an id that is no number") << QByteArray("POST") << "api/queue" << QByteArray(R"({"id":"abc"})")
                                                 << 400 << "";
        QTest::newRow("a name that is no text") << QByteArray("POST") << "api/queue"
                                                << QByteArray(R"({"id":"1","by":5})") << 400 << "";
        // A well-formed id that belongs to no song is 404, whereas an id that cannot be read as a
        // number, as above, is 400.
        QTest::newRow("no such song") << QByteArray("POST") << "api/queue" << QByteArray(R"({"id":"99999"})") << 404 << "";
        // The text comes to 5018 bytes: 16 before the name, 5000 letters and 2 to close it. It is
        // valid JSON, so its size is the reason for the refusal.
        QTest::newRow("a body over 4 KB") << QByteArray("POST") << "api/queue"
                                          << QByteArray(R"({"id":"1","by":")") + QByteArray(5000, 'a') + "\"}" << 413
                                          << "";
        QTest::newRow("an unknown action") << QByteArray("POST") << "api/control" << QByteArray(R"({"action":"dance"})")
                                           << 400 << "";
        // The queue is empty here, so no request can have the number 7.
        QTest::newRow("no such request") << QByteArray("DELETE") << "api/queue/7?by=x" << QByteArray() << 404 << "";
        QTest::newRow("another method") << QByteArray("PUT") << "api/queue" << QByteArray() << 404 << "";
    }
    // init() runs before each row, so a row cannot lean on what another one queued.
    void theApiAnswers()
    {
        QFETCH(QByteArray, method);
        QFETCH(QString, path);
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        QFETCH(QString, holds);
        const Answer answer = ask(method, path, body);
        QCOMPARE(answer.status, status);
        QVERIFY2(QString::fromUtf8(answer.body).contains(holds), answer.body.constData());
        // Outside the room's address a 404 must have no body at all. Under the right token, as for
        // "api/queue/7", the caller already knows the room and the body is left unchecked.
        if (status == 404 && !path.startsWith("api"))
            QVERIFY(answer.body.isEmpty()); // tells nothing
        QCOMPARE(m_session->playingFile(), QString()); // and nothing started
    }

    // A phone's request: the first starts at once, as at the desk; the next waits in the
    // queue with who asked, cleaned, and is in the library's file.
    void aPhonesRequestIsQueuedAndStored()
    {
        Answer first = ask("POST", "api/queue", QJsonDocument(QJsonObject{{"id", idOf(0)}, {"by", "小明"}}).toJson());
        QCOMPARE(first.status, 201);
        // The song is playing by the time the answer is in, so no waiting is needed.
        QCOMPARE(m_session->playingRecord(), m_records[0]);
        QCOMPARE(first.json().value("playing").toObject().value("by").toString(), "小明");
        // A name of 42 characters: a bell and a line break, which must go, and a tag, which must
        // stay as plain text. Without the two control characters 40 are left, still more than may
        // be kept.
        const QString name = QStringLiteral("阿花\u0007\n<script>") + QString(30, 'x');
        const Answer second = ask("POST", "api/queue", QJsonDocument(QJsonObject{{"id", idOf(2)}, {"by", name}}).toJson());
        QCOMPARE(second.status, 201);
        const QJsonArray queue = second.json().value("queue").toArray();
        // One and not two, because the song being played is not part of the queue.
        QCOMPARE(queue.size(), 1);
        QCOMPARE(queue[0].toObject().value("title").toString(), "吻别");
        QCOMPARE(queue[0].toObject().value("singer").toString(), "张学友");
        const QString kept = queue[0].toObject().value("by").toString();
        QCOMPARE(kept, RequestName::cleaned(name));
        QCOMPARE(kept.size(), RequestName::MaxLength);
        QVERIFY(kept.startsWith("阿花<script>"));
        // A store of its own reads the saved queue, so this shows what was written and not what
        // the server has in memory.
        LibraryStore store;
        const QList<QueuedSong> stored = store.loadQueue(Library::player());
        QCOMPARE(stored.size(), 1);
        QCOMPARE(stored[0].rowId, m_records[2]);
        QCOMPARE(stored[0].by, kept);
    }

    // 顶歌 puts a request next; 删除 takes one's own, not another's.
    void topAndDelete()
    {
        // Takes the player, so that the requests after it wait in the queue and can be put in
        // order.
        ask("POST", "api/queue", QJsonDocument(QJsonObject{{"id", idOf(0)}}).toJson()); // plays
        for (const int entry : {1, 2})
            QCOMPARE(ask("POST", "api/queue", QJsonDocument(QJsonObject{{"id", idOf(entry)}, {"by", "甲"}}).toJson()).status, 201);
        // Asked last but with "top", so it goes ahead of the two already waiting: the order of
        // entries becomes 3, 1, 2.
        QCOMPARE(ask("POST", "api/queue", QJsonDocument(QJsonObject{{"id", idOf(3)}, {"by", "乙"}, {"top", true}}).toJson()).status,
                 201);
        QCOMPARE(queueTitles(), (QStringList{"长城长", "月亮代表我的心", "吻别"}));
        // 0 is the place in the queue, where 乙's song now stands. 甲 asks for its removal first and
        // is refused, and the next request shows that it was still there.
        QCOMPARE(ask("DELETE", "api/queue/0?by=" + QUrl::toPercentEncoding("甲")).status, 403);
        QCOMPARE(ask("DELETE", "api/queue/0?by=" + QUrl::toPercentEncoding("乙")).status, 200);
        QCOMPARE(queueTitles(), (QStringList{"月亮代表我的心", "吻别"}));
    }

    // 切歌 from a phone advances the player, as at the desk.
    void aPhoneSkips()
    {
        ask("POST", "api/queue", QJsonDocument(QJsonObject{{"id", idOf(0)}}).toJson());
        // Waits behind the first song, so that there is something for "next" to go on to.
        ask("POST", "api/queue", QJsonDocument(QJsonObject{{"id", idOf(3)}}).toJson());
        QCOMPARE(ask("POST", "api/control", R"({"action":"next"})").status, 200);
        QCOMPARE(m_session->playingRecord(), m_records[3]);
        QCOMPARE(ask("POST", "api/control", R"({"action":"pause"})").json().value("playing").toObject().value("paused"), true);
        QCOMPARE(ask("POST", "api/control", R"({"action":"resume"})").json().value("playing").toObject().value("paused"), false);
        const int level = m_session->overallLevel();
        ask("POST", "api/control", R"({"action":"volume_down"})");
        // At 0 the volume cannot go lower, so an unchanged level is accepted there.
        QVERIFY(m_session->overallLevel() < level || level == 0);
        ask("POST", "api/control", R"({"action":"key_up"})");
        QCOMPARE(m_session->key(), 1);
    }

    // A phone that searches too often is told to wait (at most 30 in 10 s, some of them
    // asked by the tests before); the queue is still answered.
    void searchesAreLimited()
    {
        // Counts the searches answered until the first refusal. There may be fewer than 30, since
        // those of earlier tests count while they are recent; the check also ends the loop if the
        // limit never takes hold.
        int answered = 0;
        while (ask("GET", "api/search?q=l").status == 200)
            QVERIFY(++answered <= 30);
        // The loop ends on any status but 200, so the refusal is asked for once more to see that
        // it is 429.
        QCOMPARE(ask("GET", "api/search?q=l").status, 429);
        QCOMPARE(ask("GET", "api/queue").status, 200);
    }

    // 换码: the old address tells nothing any more; the token outlives a restart.
    void aNewTokenEndsTheOldAddress()
    {
        const QString old = m_server->url();
        // Two separate loads give the same token, so it is read from where it is stored and not
        // made up each time.
        QCOMPARE(RoomToken::load().text(), RoomToken::load().text());
        QVERIFY(old.contains(RoomToken::load().text()));
        m_server->renewToken();
        QVERIFY(m_server->url() != old);
        // ask() takes the address from the server for each call, so this goes out with the new
        // token.
        QCOMPARE(ask("GET", "api/queue").status, 200);
        // Sent without ask(), which would put the path under the new address.
        QNetworkRequest request{QUrl(old + "api/queue")};
        std::unique_ptr<QNetworkReply> reply(m_client.get(request));
        QTRY_VERIFY_WITH_TIMEOUT(reply->isFinished(), Waits::eventMs);
        QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 404);
        // The address ends with a slash, so its last section is empty and the one before it is the
        // token. The stored token has to be the new one, or a restart would bring the old address
        // back.
        QCOMPARE(RoomToken::load().text(), m_server->url().section('/', -2, -2));
    }

    // A phone following the room hears each change as it happens: a request, a song
    // started, the key; a socket on another path is let go.
    void phonesFollowTheRoom()
    {
        QWebSocket phone;
        QStringList heard;
        connect(&phone, &QWebSocket::textMessageReceived, this, [&](const QString &text) { heard << text; });
        QString events = m_server->url() + "events";
        // The events are at the same address as the page, under the WebSocket scheme.
        events.replace("http://", "ws://");
        phone.open(QUrl(events));
        QTRY_COMPARE_WITH_TIMEOUT(phone.state(), QAbstractSocket::ConnectedState, Waits::eventMs);
        // The whole state first.
        QTRY_VERIFY_WITH_TIMEOUT(!heard.isEmpty(), Waits::eventMs);
        QVERIFY(heard.first().contains("\"type\":\"hello\"") && heard.first().contains("\"queue\":[]"));
        ask("POST", "api/queue", QJsonDocument(QJsonObject{{"id", idOf(1)}, {"by", "小明"}}).toJson());
        // Searched for in everything heard so far, as one request may bring more than one message
        // and this one need not be the last.
        QTRY_VERIFY_WITH_TIMEOUT(heard.join('\n').contains("\"type\":\"playing\""), Waits::eventMs);
        QVERIFY(heard.join('\n').contains("月亮代表我的心"));
        ask("POST", "api/queue", QJsonDocument(QJsonObject{{"id", idOf(2)}}).toJson());
        // The first song is still playing, so this request waits and is announced as a change of
        // the queue.
        QTRY_VERIFY_WITH_TIMEOUT(heard.last().contains("\"type\":\"queue\"") && heard.last().contains("吻别"),
                                 Waits::eventMs);
        ask("POST", "api/control", R"({"action":"key_down"})");
        QTRY_VERIFY_WITH_TIMEOUT(heard.last().contains("\"type\":\"state\"") && heard.last().contains("\"key\":-1"),
                                 Waits::eventMs);
        // The session is shared with the other tests, so the key is put back.
        m_session->setKey(0);

        QWebSocket stranger;
        // Set up before the socket is opened, so that a quick disconnection is not missed.
        QSignalSpy gone(&stranger, &QWebSocket::disconnected);
        stranger.open(QUrl(QStringLiteral("ws://127.0.0.1:%1/r/00000000000000000000000000000000/events").arg(m_server->port())));
        QVERIFY(gone.wait(Waits::eventMs));
        QCOMPARE(stranger.state(), QAbstractSocket::UnconnectedState);
    }

    // The listening socket's bounds, with small figures: a connection beyond the most
    // is closed as it comes; an idle one is closed, one kept open (a WebSocket) is not.
    void connectionsAreBounded()
    {
        // At most two connections, and 2000 ms before an idle one is closed.
        ClientLimits limits(2, 2000);
        QVERIFY(limits.listen(QHostAddress::LocalHost));
        // Sockets cannot be copied, so the list holds shared pointers.
        QList<std::shared_ptr<QTcpSocket>> clients;
        for (int i = 0; i < 3; ++i) {
            clients << std::make_shared<QTcpSocket>();
            clients.last()->connectToHost(QHostAddress::LocalHost, limits.serverPort());
            // Succeeds for the third client as well: the system completes the connection before
            // the server decides to close it.
            QVERIFY(clients.last()->waitForConnected(Waits::eventMs));
        }
        QTRY_COMPARE_WITH_TIMEOUT(limits.connections(), 2, Waits::eventMs);
        QTRY_COMPARE_WITH_TIMEOUT(clients[2]->state(), QAbstractSocket::UnconnectedState, Waits::eventMs);
        // The server knows a client by address and port, and the client's local port is the one it
        // sees at the far end. This has to happen before the 2000 ms are over.
        limits.keepOpen(QHostAddress::LocalHost, clients[1]->localPort());
        // The first client sends nothing and is not kept open, so its closing shows that the idle
        // time has passed for the second one too.
        QTRY_COMPARE_WITH_TIMEOUT(clients[0]->state(), QAbstractSocket::UnconnectedState, Waits::eventMs);
        // Connected as the first was, and idle half as long again: still open.
        QTest::qWait(1000);
        QCOMPARE(clients[1]->state(), QAbstractSocket::ConnectedState);
    }

    // A port in use is said, and nothing listens; the player goes on.
    void aPortInUseIsSaid()
    {
        // Holds a port for the length of the test, so the room server is certain to find it in
        // use.
        QTcpServer taken;
        QVERIFY(taken.listen(QHostAddress::LocalHost));
        // A second server on the same library and session. The shared one keeps its own port and
        // is not touched.
        RoomServer other(*m_library, *m_session);
        other.setRoom(listening(taken.serverPort()));
        QVERIFY(!other.isListening());
        QCOMPARE(other.problem(), QStringLiteral("端口 %1 已被占用").arg(taken.serverPort()));
        // Without a listening socket there is no address to hand out, so it must be empty and not
        // name the port that was refused.
        QCOMPARE(other.url(), QString());
    }
};

// Provides main() and runs the slots in the order they are declared, which the limit on searches
// makes significant.
QTEST_MAIN(TestRoomServer)
#include "tst_roomserver.moc"
