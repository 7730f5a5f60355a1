// 扫码点歌 at a full room and beyond: the room's server on 100,000 songs with 200 phones
// following it over WebSockets, while 50 of them search once a second; then requests made
// one after another, each timed until every phone has heard of it. The phones are a
// process of their own (this program run with --phones), each from an address of its own
// on loopback (127.0.0.x), so the player's figures are its own: the longest stall of its
// event loop, and the memory its server holds for the phones.
//   tests/support/own-display build/bench/bench_phones [phones] [seconds]   (200, 10)
#include "bench/Median.h"
#include "bench/StallMeter.h"
#include "library/Library.h"
#include "session/PlaybackSession.h"
#include "tests/support/GeneratedLibrary.h"
#include "tests/support/MediaFixtures.h"
#include "tests/support/PlayerProcess.h"
#include "tests/support/TestEnvironment.h"
#include "web/RoomServer.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTcpSocket>
#include <QTest>
#include <QWebSocket>

#include <cstdio>
#include <memory>
#include <vector>

namespace {

constexpr int Searchers = 50;
constexpr int Requests = 20;

QHostAddress phoneAddress(int phone)
{
    return QHostAddress(QStringLiteral("127.0.0.%1").arg(2 + phone % 250));
}

// One HTTP request from `from`, answered whole (the server closes nothing: the answer's
// length tells its end); the milliseconds it took, or -1.
double timedRequest(const QHostAddress &from, quint16 port, const QByteArray &request)
{
    QTcpSocket socket;
    socket.bind(from);
    QElapsedTimer timer;
    timer.start();
    socket.connectToHost(QHostAddress::LocalHost, port);
    if (!socket.waitForConnected(5000))
        return -1;
    socket.write(request);
    QByteArray answer;
    qsizetype needed = -1;
    while (needed < 0 || answer.size() < needed) {
        if (!socket.waitForReadyRead(5000))
            return -1;
        answer += socket.readAll();
        const qsizetype end = answer.indexOf("\r\n\r\n");
        if (needed < 0 && end >= 0) {
            const qsizetype at = answer.toLower().indexOf("content-length:");
            needed = end + 4 + (at >= 0 ? answer.mid(at + 15, end - at - 15).trimmed().split('\r').first().toLongLong() : 0);
        }
    }
    return answer.startsWith("HTTP/1.1 2") ? timer.nsecsElapsed() / 1e6 : -1;
}

// The phones: connect, search, request, and say what they measured as one JSON line.
int phones(const QString &url, int count, int seconds)
{
    const QUrl room(url);
    const quint16 port = quint16(room.port());
    const QString base = room.path();
    std::vector<std::unique_ptr<QWebSocket>> sockets;
    std::vector<double> heardAt(size_t(count), -1);
    QElapsedTimer clock;
    clock.start();
    int connected = 0;
    for (int i = 0; i < count; ++i) {
        auto socket = std::make_unique<QWebSocket>();
        QObject::connect(socket.get(), &QWebSocket::connected, [&] { ++connected; });
        QObject::connect(socket.get(), &QWebSocket::textMessageReceived, [&, i](const QString &text) {
            if (text.contains(QLatin1String("\"type\":\"queue\"")))
                heardAt[size_t(i)] = clock.nsecsElapsed() / 1e6;
        });
        QString events = url + QStringLiteral("events");
        events.replace(QStringLiteral("http://"), QStringLiteral("ws://"));
        socket->open(QUrl(events));
        sockets.push_back(std::move(socket));
    }
    if (!QTest::qWaitFor([&] { return connected == count; }, 30000)) {
        std::printf("{\"error\":\"%d of %d phones connected\"}\n", connected, count);
        return 1;
    }
    // Told apart from the rest: all of them coming in the same moment is no room's evening.
    std::printf("connected\n");
    std::fflush(stdout);
    // Searches: Searchers phones, each once a second, spread over the second.
    const QStringList queries{"gs", "歌1", "01", "ge2", "歌手5", "g", "123", "歌99"};
    std::vector<double> searches;
    int failed = 0;
    QElapsedTimer load;
    load.start();
    for (int n = 0; load.elapsed() < seconds * 1000; ++n) {
        const qint64 due = qint64(n) * 1000 / Searchers;
        while (load.elapsed() < due)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        const QByteArray query = QUrl::toPercentEncoding(queries[n % queries.size()]);
        const QByteArray request = "GET " + base.toUtf8() + "api/search?q=" + query + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
        const double ms = timedRequest(phoneAddress(n % Searchers), port, request);
        ms < 0 ? ++failed : (searches.push_back(ms), 0);
    }
    // Requests, one after another, each heard by every phone.
    std::vector<double> reached;
    for (int r = 0; r < Requests; ++r) {
        std::fill(heardAt.begin(), heardAt.end(), -1);
        const QByteArray body = QStringLiteral("{\"id\":\"%1\",\"by\":\"phone%2\"}").arg(1000 + r).arg(r).toUtf8();
        const QByteArray request = "POST " + base.toUtf8() + "api/queue HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: "
                                   "application/json\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
        const double sent = clock.nsecsElapsed() / 1e6;
        if (timedRequest(phoneAddress(100 + r), port, request) < 0)
            ++failed;
        // A phone not heard within 10 s counts as 10 s below.
        static_cast<void>(QTest::qWaitFor(
            [&] { return std::all_of(heardAt.begin(), heardAt.end(), [](double at) { return at >= 0; }); }, 10000));
        for (const double at : heardAt)
            reached.push_back(at < 0 ? 10000 : at - sent);
    }
    std::printf("{\"searches\":%zu,\"failed\":%d,\"p50\":%.2f,\"p99\":%.2f,\"reachP99\":%.1f,\"reachMax\":%.1f}\n",
                searches.size(), failed, percentile(searches, 0.5), percentile(searches, 0.99), percentile(reached, 0.99),
                reached.empty() ? 0.0 : *std::max_element(reached.begin(), reached.end()));
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc > 4 && qstrcmp(argv[1], "--phones") == 0) {
        QCoreApplication app(argc, argv);
        return phones(QString::fromUtf8(argv[2]), std::atoi(argv[3]), std::atoi(argv[4]));
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    TestEnvironment env;
    QApplication app(argc, argv);
    const int count = argc > 1 ? std::max(1, std::atoi(argv[1])) : 200;
    const int seconds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 10;
    env.writeMpvConfig(TestEnvironment::nullAudioConfig());
    // The first song is real and long: it plays while the phones request, so their
    // requests wait in the queue as in a room.
    MediaFixtures media;
    const QString playing = media.toneOf(300);
    if (const QString failed = writeGeneratedLibrary(100000, {{0, playing}}); !failed.isEmpty()) {
        std::fprintf(stderr, "bench_phones: %s\n", qPrintable(failed));
        return 1;
    }
    Library library;
    library.LoadPlaylist();
    if (!QTest::qWaitFor([&] { return library.songIndex().isReady(); }, 60000)) {
        std::fprintf(stderr, "bench_phones: the index was not built\n");
        return 1;
    }
    PlaybackSession session(library);
    session.playlistReady();
    RoomServer server(library, session);
    RoomSettings room;
    room.webEnabled = true;
    room.webPort = 0;
    room.webAddress = QStringLiteral("127.0.0.1");
    server.setRoom(room);
    session.request(library.playlistRecord(0));
    if (session.playingFile() != playing) {
        std::fprintf(stderr, "bench_phones: the first song does not play\n");
        return 1;
    }
    QTest::qWait(500);
    const qint64 before = procStatusNumber(QCoreApplication::applicationPid(), "VmRSS");
    qint64 peak = before;
    QTimer memory;
    QObject::connect(&memory, &QTimer::timeout, [&] {
        peak = std::max(peak, procStatusNumber(QCoreApplication::applicationPid(), "VmRSS"));
    });
    memory.start(100);
    StallMeter stalls;
    double connecting = 0;
    QByteArray said;
    QProcess phonesProcess;
    phonesProcess.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QObject::connect(&phonesProcess, &QProcess::readyReadStandardOutput, [&] {
        said += phonesProcess.readAllStandardOutput();
        if (said.startsWith("connected\n") && connecting == 0) {
            connecting = std::max(stalls.longestMs(), 0.001);
            stalls.reset();
        }
    });
    phonesProcess.start(QCoreApplication::applicationFilePath(),
                        {"--phones", server.url(), QString::number(count), QString::number(seconds)});
    // A plain event loop, as the player runs one: a test's wait sleeps between its turns.
    QEventLoop running;
    QObject::connect(&phonesProcess, &QProcess::finished, &running, &QEventLoop::quit);
    QTimer::singleShot((seconds + 120) * 1000, &running, &QEventLoop::quit);
    running.exec();
    if (phonesProcess.state() != QProcess::NotRunning) {
        std::fprintf(stderr, "bench_phones: the phones did not finish\n");
        return 1;
    }
    said += phonesProcess.readAllStandardOutput();
    const QJsonObject figures = QJsonDocument::fromJson(said.mid(said.indexOf('{'))).object();
    if (figures.contains("error") || figures.isEmpty()) {
        std::fprintf(stderr, "bench_phones: %s\n", qPrintable(figures.value("error").toString("the phones said nothing")));
        return 1;
    }
    std::printf("%d phones following, %d searching once a second for %d s, on 100,000 songs\n", count,
                qMin(Searchers, count), seconds);
    std::printf("search: %d answered (%d failed), p50 %.2f ms, p99 %.2f ms (goal <= 10 / 30 ms)\n",
                figures.value("searches").toInt(), figures.value("failed").toInt(), figures.value("p50").toDouble(),
                figures.value("p99").toDouble());
    std::printf("a request reaching all %d phones: p99 %.1f ms, max %.1f ms (goal p99 <= 200 ms)\n", count,
                figures.value("reachP99").toDouble(), figures.value("reachMax").toDouble());
    std::printf("longest stall of the player's event loop: %.1f ms while searched and requested (goal <= 16 ms); "
                "%.1f ms while all %d phones came at once\n",
                stalls.longestMs(), connecting, count);
    std::printf("memory the server took for the phones: %.1f MB (goal <= 30 MB)\n", double(peak - before) / 1024.0);
    return 0;
}
