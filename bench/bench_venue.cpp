// A venue on one machine: one PostgreSQL server with a library of 100,000 songs and 100
// rooms, each a process of its own (this program run with --room) holding a real Library:
// its playlist, its search index and its queue, on the two connections a room has. The
// driver (the main process) adds, renames and removes songs at a venue's rate and then at
// ten times it, has the rooms queue requests, and restarts the server between the two.
// Each room stamps when its playlist and its search show each change (CLOCK_MONOTONIC,
// one clock for every process on the machine), measures its longest event-loop stall and
// its CPU time, and at the end says what its playlist and queue hold, which the driver
// checks against the tables.
//   ./bench/bench_venue [rooms [songs [seconds per phase]]]   (100, 100000, 30)
#include "bench/Median.h"
#include "bench/ProcessCpu.h"
#include "bench/StallMeter.h"
#include "core/AppError.h"
#include "core/SongRecord.h"
#include "desktop/ErrorBox.h"
#include "library/Library.h"
#include "tests/support/PlayerProcess.h"
#include "tests/support/PostgresServer.h"
#include "tests/support/TestEnvironment.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSocketNotifier>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTest>
#include <QThreadPool>

#include <csignal>
#include <cstdio>
#include <ctime>
#include <memory>
#include <optional>
#include <random>
#include <sys/prctl.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr int QueueKept = 5;          // a room's queue holds a few; the first is sung as more come
constexpr int FirstRequests = 3;
constexpr int ChangesAfterRestart = 6;
constexpr int QuietSeconds = 3;       // the rooms idle, to see what the stall meter costs alone
constexpr int SearchedAtSpeed = 10;   // at ten times the rate, one change in ten is searched for
const QString LibraryName = QStringLiteral("venue");
const QString Role = QStringLiteral("singer");
const QString Password = QStringLiteral("venue 歌");

qint64 monotonicNs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return qint64(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

// One line on stdout, whole: the rooms say from more than one thread.
void say(const QString &line)
{
    const QByteArray text = line.toUtf8() + '\n';
    std::fwrite(text.constData(), 1, size_t(text.size()), stdout);
    std::fflush(stdout);
}

// Where a stretch of a thread's time went: its own CPU, and its wait for a CPU others held
// (the kernel's schedstat); the rest it was blocked (on the server). A hundred rooms on one
// machine all wake at each change; a room on a machine of its own would not wait so.
struct ThreadTime {
    double wallMs = 0;
    double cpuMs = 0;
    double waitMs = 0;

    static ThreadTime now()
    {
        timespec cpu{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpu);
        QFile schedstat(QStringLiteral("/proc/thread-self/schedstat"));
        schedstat.open(QIODevice::ReadOnly);
        return {monotonicNs() / 1e6, cpu.tv_sec * 1e3 + cpu.tv_nsec / 1e6,
                schedstat.readAll().split(' ').value(1).toLongLong() / 1e6};
    }
    ThreadTime operator-(const ThreadTime &start) const
    {
        return {wallMs - start.wallMs, cpuMs - start.cpuMs, waitMs - start.waitMs};
    }
    QString text() const
    {
        return QStringLiteral("%1 %2 %3").arg(wallMs, 0, 'f', 2).arg(cpuMs, 0, 'f', 2).arg(waitMs, 0, 'f', 2);
    }
};

// The changes, one plan for the driver and every room: change k adds a song (k % 3 == 0),
// renames one the library was filled with (1) or removes one (2). The record renamed or
// removed is number songs - k, which no request names; the titles carry k, so a room knows each change when
// its playlist shows it, and what to search for.
enum class Kind { Add, Edit, Remove };

Kind kindOf(int change)
{
    return Kind(change % 3);
}

qint64 targetOf(int change, int songs)
{
    return songs - change;
}

QString probeTitle(int change)
{
    return QString(kindOf(change) == Kind::Add ? QStringLiteral("新歌%1") : QStringLiteral("改%1"))
        .arg(change, 4, 10, QLatin1Char('0'));
}

QString probePath(int change)
{
    return QStringLiteral("/songs/venue/") + probeTitle(change) + QStringLiteral(".mpg");
}

// A removed song is searched for by its item number.
QString probeQuery(int change, int songs)
{
    return kindOf(change) == Kind::Remove ? SongRules::itemNumberText(int(targetOf(change, songs)))
                                          : probeTitle(change);
}

// The change whose song a playlist entry at `path` is; -1 for none.
int changeOfPath(QStringView path)
{
    const QStringView folder = u"/songs/venue/";
    if (!path.startsWith(folder))
        return -1;
    qsizetype digits = folder.size();
    while (digits < path.size() && !path[digits].isDigit())
        ++digits;
    bool ok = false;
    const int change = path.mid(digits, path.size() - digits - 4).toInt(&ok);
    return ok && probePath(change) == path ? change : -1;
}

// The change a step of the playlist shows; -1 for none.
int changeShownBy(const PlaylistEdit &step, int songs)
{
    if (step.kind != PlaylistEdit::Kind::Remove)
        return changeOfPath(step.song[SongRecord::Path]);
    const qint64 change = songs - step.record;
    return step.record > 0 && change >= 0 && kindOf(int(change)) == Kind::Remove ? int(change) : -1;
}

bool isSearched(int change, int slowChanges)
{
    return change < slowChanges || (change - slowChanges) % SearchedAtSpeed == 0;
}

// Whether the search shows the change: the new title is found, the removed song is not.
bool searchShows(const SongSearch &index, const SongRows &rows, int change, int songs)
{
    const QList<int> found = index.find(probeQuery(change, songs));
    if (kindOf(change) == Kind::Remove)
        return std::none_of(found.begin(), found.end(),
                            [&](int entry) { return rows.rowId(entry) == targetOf(change, songs); });
    const QString path = probePath(change);
    return std::any_of(found.begin(), found.end(), [&](int entry) { return rows.path(entry) == path; });
}

// What a playlist holds, to compare between processes: the count and a hash of every
// entry's record and name, in order.
QString digestOf(const SongRows &rows)
{
    QCryptographicHash hash(QCryptographicHash::Sha1);
    for (qsizetype i = 0; i < rows.size(); ++i)
        hash.addData(QByteArray::number(rows.rowId(i)) + '\t' + rows.name(i).toUtf8() + '\n');
    return QStringLiteral("%1:%2").arg(rows.size()).arg(QString::fromLatin1(hash.result().toHex().left(16)));
}

// A queue as a line: its records in order, "-" for none.
QString listed(const QList<qint64> &records)
{
    QStringList numbers;
    for (const qint64 record : records)
        numbers << QString::number(record);
    return numbers.isEmpty() ? QStringLiteral("-") : numbers.join(',');
}

// One room: a Library as the main window holds it, on the library "player" names. It says
// on stdout what happens, one line an event, and takes the driver's orders on stdin:
// "request <record>", "mark <window>" (the stall and CPU of the window ended), "finish".
int room(int number, int songs, int slowChanges, int changes)
{
    QCoreApplication::setApplicationName(QStringLiteral("room-%1").arg(number));
    ErrorBox::setPresenter([](const QString &text) { say("error " + QString(text).replace('\n', ' ')); });
    Library library;
    StallMeter stalls;
    QString window = QStringLiteral("start");
    double cpuAt = 0;
    // The longest a change took the room's thread to follow, and a request to store, in the window.
    std::optional<ThreadTime> following;
    ThreadTime longestFollow;
    ThreadTime longestRequest;
    const auto keepLongest = [](ThreadTime &longest, const ThreadTime &taken) {
        if (taken.wallMs > longest.wallMs)
            longest = taken;
    };
    bool ready = false;
    bool whole = false;
    QSet<int> shown;
    QList<int> toSearch; // shown in the playlist, not yet searched for
    const auto show = [&](int change, qint64 at) {
        if (change < 0 || change >= changes || shown.contains(change))
            return;
        shown.insert(change);
        say(QStringLiteral("shown %1 %2").arg(change).arg(at));
        if (isSearched(change, slowChanges))
            toSearch.append(change);
    };
    QObject::connect(&library, &Library::playlistPatched, [&](const QList<PlaylistEdit> &steps) {
        const qint64 at = monotonicNs();
        for (const PlaylistEdit &step : steps)
            show(changeShownBy(step, songs), at);
    });
    QObject::connect(&library, &Library::changedElsewhere, [&] { following = ThreadTime::now(); });
    QObject::connect(&library, &Library::playlistLoaded, [&] {
        whole = ready;
        following.reset(); // it was read in the background meanwhile
    });
    // Read whole, the changes it holds are found in the rows (a removed song is one the
    // library was filled with, there until its change).
    QObject::connect(&library, &Library::playlistFollowed, [&] {
        if (following)
            keepLongest(longestFollow, ThreadTime::now() - *std::exchange(following, std::nullopt));
        if (!std::exchange(whole, false))
            return;
        const qint64 at = monotonicNs();
        say(QStringLiteral("whole %1").arg(at));
        const SongRows &rows = library.playlistRows();
        for (qsizetype i = 0; i < rows.size(); ++i)
            show(changeOfPath(rows.path(i)), at);
        for (int change = 2; change < changes; change += 3)
            if (rows.indexOfRecord(targetOf(change, songs)) < 0)
                show(change, at);
    });
    // The index of the playlist as it is now finds what the playlist shows. The search runs
    // on a worker, as the window's does, so that the bench's searching is not in the stall.
    QObject::connect(&library.songIndex(), &SongIndex::changed, [&] {
        if (!library.songIndex().isReady() || library.playlistRows().isEmpty())
            return;
        if (!ready) {
            ready = true;
            return say(QStringLiteral("ready %1 %2").arg(monotonicNs()).arg(Library::player()));
        }
        if (toSearch.isEmpty())
            return;
        QThreadPool::globalInstance()->start([index = library.songIndex().index(), rows = library.playlistRows(),
                                              asked = std::exchange(toSearch, {}), songs] {
            for (const int change : asked)
                say(searchShows(*index, rows, change, songs)
                        ? QStringLiteral("found %1 %2").arg(change).arg(monotonicNs())
                        : QStringLiteral("unfound %1").arg(change));
        });
    });
    QObject::connect(&library, &Library::serverLost, [] { say(QStringLiteral("lost %1").arg(monotonicNs())); });
    QObject::connect(&library, &Library::serverBack, [] { say(QStringLiteral("back %1").arg(monotonicNs())); });

    const auto request = [&](qint64 record) {
        const auto change = [record](RequestQueue &queue) {
            queue.request(record);
            if (queue.size() > QueueKept)
                queue.remove(0);
        };
        RequestQueue wanted = library.requests();
        change(wanted);
        QString outcome = QStringLiteral("stored");
        const ThreadTime start = ThreadTime::now();
        try {
            library.changeRequests(change);
            keepLongest(longestRequest, ThreadTime::now() - start);
        } catch (const AppError &error) {
            // Kept, to be stored with the next change, or gone with the failure.
            outcome = library.requests().requests() == wanted.requests()
                          ? QStringLiteral("kept")
                          : "lost " + QString(error.message()).replace('\n', ' ');
        }
        say(QStringLiteral("request %1 %2").arg(record).arg(outcome));
    };
    const auto endWindow = [&](const QString &next) {
        say(QStringLiteral("window %1 %2 %3 %4 %5")
                .arg(window)
                .arg(stalls.longestMs(), 0, 'f', 2)
                .arg(processCpuSeconds() - cpuAt, 0, 'f', 3)
                .arg(std::exchange(longestFollow, {}).text(), std::exchange(longestRequest, {}).text()));
        window = next;
        stalls.reset();
        cpuAt = processCpuSeconds();
    };
    const auto finish = [&] {
        endWindow(QString());
        try {
            library.storeRequests();
        } catch (const AppError &error) {
            say("error " + error.message());
        }
        const qint64 pid = QCoreApplication::applicationPid();
        say(QStringLiteral("end %1 %2 %3 %4")
                .arg(procStatusNumber(pid, "VmHWM"))
                .arg(procStatusNumber(pid, "VmRSS"))
                .arg(digestOf(library.playlistRows()), listed(library.requests().records())));
        QCoreApplication::quit();
    };
    QSocketNotifier orders(STDIN_FILENO, QSocketNotifier::Read);
    QByteArray heard;
    QObject::connect(&orders, &QSocketNotifier::activated, [&] {
        char buffer[4096];
        const ssize_t got = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (got <= 0)
            return QCoreApplication::exit(1); // the driver is gone
        heard.append(buffer, got);
        for (qsizetype end; (end = heard.indexOf('\n')) >= 0; heard.remove(0, end + 1)) {
            const QList<QByteArray> words = heard.left(end).split(' ');
            if (words[0] == "request" && words.size() == 2)
                request(words[1].toLongLong());
            else if (words[0] == "mark" && words.size() == 2)
                endWindow(QString::fromLatin1(words[1]));
            else if (words[0] == "finish")
                finish();
        }
    });
    // A room that cannot read its library says why (an "error" line) and ends.
    library.LoadPlaylistInBackground([&] {
        if (library.playlistRows().isEmpty())
            QCoreApplication::exit(1);
    });
    return QCoreApplication::exec();
}

int interruptPipe[2] = {-1, -1};

void interrupted(int)
{
    const char signalled = 1;
    (void)!::write(interruptPipe[1], &signalled, 1);
}

enum class Stage { Slow, Restart, Fast };

// A room as the driver follows it, from its lines.
struct Room {
    QProcess process;
    QByteArray errorOutput;
    QString player;
    bool ready = false;
    bool ended = false;
    QHash<int, qint64> shown;
    QHash<int, qint64> found;
    int unfound = 0;
    int wholeReadings = 0;
    qint64 lostAt = 0;
    qint64 backAt = 0;
    struct Window {
        double stallMs = 0;
        double cpuSeconds = 0;
        ThreadTime longestFollow;
        ThreadTime longestRequest;
    };
    QHash<QString, Window> windows;
    QList<qint64> queue; // as the driver asked, less what the room lost
    int requestsKept = 0;
    int requestsLost = 0;
    QStringList errors;
    qint64 peakKiB = 0;
    qint64 residentKiB = 0;
    QString digest;
    QString endQueue;
};

struct Change {
    int number;
    qint64 committedAt;
    Stage stage;
};

// The driver: the server, the library, the rooms, the changes and what they measured.
class Venue {
public:
    Venue(PostgresServer &server, const QString &home, int rooms, int songs, int seconds)
        : m_server(server), m_home(home), m_songs(songs), m_seconds(seconds), m_rooms(size_t(rooms))
    {
        m_connections.setInterval(250);
        QObject::connect(&m_connections, &QTimer::timeout, [this] { countConnections(); });
        QObject::connect(&m_requests, &QTimer::timeout, [this] { request(); });
        QObject::connect(&m_interrupt, &QSocketNotifier::activated, [this] {
            m_interrupted = true;
            if (m_loop)
                m_loop->quit();
        });
    }
    ~Venue()
    {
        for (Room &room : m_rooms)
            room.process.kill();
        for (Room &room : m_rooms)
            room.process.waitForFinished();
        QSqlDatabase::removeDatabase(QStringLiteral("monitor"));
    }

    bool run();

private:
    int slowChanges() const { return m_seconds + ChangesAfterRestart; }
    int plannedChanges() const { return slowChanges() + m_seconds * 10; }
    bool fail(const QString &why)
    {
        std::fprintf(stderr, "bench_venue: %s\n", qPrintable(why));
        return false;
    }
    bool waitFor(const std::function<bool()> &done, int timeoutMs)
    {
        return QTest::qWaitFor([&] { return m_interrupted || done(); }, timeoutMs) && !m_interrupted;
    }
    QString alias() const
    {
        return QStringLiteral("[player]\ndriver=postgresql\ndbname=%1\nuser=%2\nhost=%3\nport=%4\n")
            .arg(LibraryName, Role, m_server.socketDirectory())
            .arg(m_server.port());
    }
    bool writeAlias(const QString &configHome) const
    {
        QDir().mkpath(configHome + QStringLiteral("/vanto"));
        QFile file(configHome + QStringLiteral("/vanto/databases.ini"));
        return file.open(QIODevice::WriteOnly) && file.write(alias().toUtf8()) > 0;
    }
    QSqlDatabase monitor();
    bool setUpServer();
    bool fillLibrary();
    bool startRooms();
    void heard(Room &room, const QByteArray &line);
    void tell(Room &room, const QByteArray &line) { room.process.write(line + '\n'); }
    void tellAll(const QByteArray &line)
    {
        for (Room &room : m_rooms)
            tell(room, line);
    }
    void mark(const QString &window)
    {
        tellAll("mark " + window.toLatin1());
        m_windows.append({window, monotonicNs()});
    }
    bool change(Stage stage);
    void request();
    void countConnections();
    bool phase(int changesPerSecond, Stage stage);
    bool allShown(Stage stage) const;
    bool restart();
    bool finish();
    bool report();
    void printLatencies() const;
    void printRooms() const;
    void printServer() const;
    bool checkEnd();

    PostgresServer &m_server;
    QString m_home;
    int m_songs;
    int m_seconds;
    std::vector<Room> m_rooms;
    LibraryStore m_store;
    std::vector<Change> m_changes;
    QList<std::pair<QString, qint64>> m_windows; // each window and when it began
    std::mt19937 m_random{20261227};
    QTimer m_requests;
    size_t m_nextRequester = 0;
    int m_requestsMade = 0;
    QTimer m_connections;
    int m_mostConnections = 0;
    int m_mostOfRooms = 0;
    int m_mostOfOneRoom = 0;
    QString m_lostRequest; // why the last request a room lost was lost
    qint64 m_upAt = 0;
    double m_downSeconds = 0;
    QSocketNotifier m_interrupt{interruptPipe[0], QSocketNotifier::Read};
    bool m_interrupted = false;
    QEventLoop *m_loop = nullptr;
};

QSqlDatabase Venue::monitor()
{
    if (!QSqlDatabase::contains(QStringLiteral("monitor"))) {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), QStringLiteral("monitor"));
        db.setConnectOptions(QStringLiteral("host=%1 port=%2 dbname=postgres user=%3 connect_timeout=2")
                                 .arg(m_server.socketDirectory())
                                 .arg(m_server.port())
                                 .arg(PostgresServer::superuser()));
    }
    QSqlDatabase db = QSqlDatabase::database(QStringLiteral("monitor"), false);
    if (!db.isOpen())
        db.open();
    return db;
}

bool Venue::setUpServer()
{
    // Two a room, the driver's and the monitor's, with room to spare so that a room
    // holding more shows in the count instead of being refused.
    const int connections = int(m_rooms.size()) * 3 + 10;
    if (!m_server.start() || !m_server.createRole(Role, Password) || !m_server.createDatabase(LibraryName, Role)
        || !m_server.runSql(QStringLiteral("ALTER SYSTEM SET max_connections = %1").arg(connections))
        || !m_server.stop() || !m_server.start())
        return fail(m_server.errorString());
    QSqlQuery shown(monitor());
    if (!shown.exec(QStringLiteral("SHOW max_connections")) || !shown.next())
        return fail(QStringLiteral("the server does not answer its monitor"));
    std::printf("server: PostgreSQL at a Unix socket, max_connections = %s\n", qPrintable(shown.value(0).toString()));
    const QString pgpass = m_home + QStringLiteral("/pgpass");
    if (!m_server.writePgpass(pgpass, Role, Password))
        return fail(m_server.errorString());
    qputenv("PGPASSFILE", QFile::encodeName(pgpass));
    qputenv("PGAPPNAME", "driver");
    return writeAlias(qEnvironmentVariable("XDG_CONFIG_HOME")) || fail(QStringLiteral("cannot write databases.ini"));
}

// The schema as a room's first connect makes it, then the songs in one statement, logged
// as one large change the way the library logs a write too large to follow song by song.
bool Venue::fillLibrary()
{
    QElapsedTimer timer;
    timer.start();
    try {
        m_store.connect();
    } catch (const AppError &error) {
        return fail(error.message());
    }
    const QString fill = QStringLiteral(
        "SET client_encoding = 'UTF8'; UPDATE library_log SET bulk = true; "
        "INSERT INTO play (itemno, name, language, sing, path) "
        "SELECT n, n || '-歌' || g || '.mpg', (ARRAY['国语', '粤语', '英语', '闽南语'])[1 + g % 4], "
        "'歌手' || g % 997, '/songs/歌' || g || '.mpg' "
        "FROM generate_series(1, %1) g, lpad(g::text, greatest(5, length(g::text)), '0') n; "
        "UPDATE library_log SET bulk = false; INSERT INTO library_change (record) VALUES (-1)")
                             .arg(m_songs);
    if (!m_server.runSql(fill, LibraryName) || !m_server.runSql(QStringLiteral("ANALYZE"), LibraryName))
        return fail(m_server.errorString());
    std::printf("library: %d songs (\"00001-歌1.mpg\", singer, language, path) in %.1f s\n", m_songs,
                timer.elapsed() / 1000.0);
    return true;
}

bool Venue::startRooms()
{
    QElapsedTimer timer;
    timer.start();
    for (size_t i = 0; i < m_rooms.size(); ++i) {
        Room &room = m_rooms[i];
        const QString dir = QStringLiteral("%1/rooms/%2").arg(m_home).arg(i);
        if (!writeAlias(dir + QStringLiteral("/config")))
            return fail(QStringLiteral("cannot write the rooms' databases.ini"));
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), dir + QStringLiteral("/config"));
        environment.insert(QStringLiteral("XDG_DATA_HOME"), dir + QStringLiteral("/data"));
        environment.insert(QStringLiteral("PGAPPNAME"), QStringLiteral("room-%1").arg(i));
        room.process.setProcessEnvironment(environment);
        // Gone with the driver, however it ends.
        room.process.setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGKILL); });
        QObject::connect(&room.process, &QProcess::readyReadStandardOutput, [this, &room] {
            while (room.process.canReadLine())
                heard(room, room.process.readLine().trimmed());
        });
        QObject::connect(&room.process, &QProcess::readyReadStandardError, [&room] {
            room.errorOutput += room.process.readAllStandardError().left(4000 - room.errorOutput.size());
        });
        room.process.start(QCoreApplication::applicationFilePath(),
                           {QStringLiteral("--room"), QString::number(i), QString::number(m_songs),
                            QString::number(slowChanges()), QString::number(plannedChanges())});
    }
    m_connections.start();
    const auto gone = [this] {
        return std::any_of(m_rooms.begin(), m_rooms.end(),
                           [](const Room &room) { return room.process.state() == QProcess::NotRunning; });
    };
    const auto allReady = [this] {
        return std::all_of(m_rooms.begin(), m_rooms.end(), [](const Room &room) { return room.ready; });
    };
    if (!waitFor([&] { return gone() || allReady(); }, 300000) || gone()) {
        if (m_interrupted)
            return fail(QStringLiteral("interrupted"));
        for (size_t i = 0; i < m_rooms.size(); ++i)
            if (!m_rooms[i].ready || m_rooms[i].process.state() == QProcess::NotRunning)
                return fail(QStringLiteral("room %1 did not become ready: %2 %3")
                                .arg(i)
                                .arg(m_rooms[i].errors.join(QLatin1Char(' ')),
                                     QString::fromUtf8(m_rooms[i].errorOutput)));
    }
    std::printf("%zu rooms ready in %.1f s, each its playlist, search index and queue of %d songs\n", m_rooms.size(),
                timer.elapsed() / 1000.0, m_songs);
    return true;
}

void Venue::heard(Room &room, const QByteArray &line)
{
    const QList<QByteArray> words = line.split(' ');
    const QByteArray &what = words[0];
    const auto number = [&](int at) { return words.size() > at ? words[at].toLongLong() : 0; };
    if (what == "shown")
        room.shown.insert(int(number(1)), number(2));
    else if (what == "found")
        room.found.insert(int(number(1)), number(2));
    else if (what == "unfound")
        ++room.unfound;
    else if (what == "whole")
        ++room.wholeReadings;
    else if (what == "lost")
        room.lostAt = number(1);
    else if (what == "back")
        room.backAt = number(1);
    else if (what == "ready") {
        room.ready = true;
        room.player = QString::fromUtf8(words.value(2));
    } else if (what == "request" && words.size() >= 3) {
        if (words[2] == "lost") {
            ++room.requestsLost;
            m_lostRequest = QString::fromUtf8(words.mid(3).join(' '));
            return;
        }
        room.requestsKept += words[2] == "kept";
        room.queue.append(number(1));
        if (room.queue.size() > QueueKept)
            room.queue.removeFirst();
    } else if (what == "window" && words.size() == 10) {
        const auto time = [&](int at) {
            return ThreadTime{words[at].toDouble(), words[at + 1].toDouble(), words[at + 2].toDouble()};
        };
        room.windows.insert(QString::fromLatin1(words[1]),
                            {words[2].toDouble(), words[3].toDouble(), time(4), time(7)});
    }
    else if (what == "end" && words.size() == 5) {
        room.peakKiB = number(1);
        room.residentKiB = number(2);
        room.digest = QString::fromLatin1(words[3]);
        room.endQueue = QString::fromLatin1(words[4]);
        room.ended = true;
    } else if (what == "error")
        room.errors << QString::fromUtf8(line.mid(6));
}

// Change number m_changes.size(), through a store as the song manager writes: a new song
// numbered under the lock, a record renamed, one removed. After a restart the first
// statement meets the lost connection and the next makes it again.
bool Venue::change(Stage stage)
{
    const int number = int(m_changes.size());
    if (number >= plannedChanges())
        return true;
    const qint64 target = targetOf(number, m_songs);
    for (int attempt = 0;; ++attempt) {
        try {
            if (kindOf(number) == Kind::Add) {
                SongRecord song;
                song[SongRecord::Path] = probePath(number);
                song[SongRecord::Sing] = QStringLiteral("新人");
                song[SongRecord::Language] = QStringLiteral("国语");
                m_store.insertNumbered(song);
            } else if (kindOf(number) == Kind::Edit) {
                SongRecord song = m_store.load(target);
                song[SongRecord::Path] = probePath(number);
                song[SongRecord::Name] = SongRules::displayName(song[SongRecord::Itemno], song[SongRecord::Path]);
                m_store.update(target, song);
            } else {
                m_store.remove(target);
            }
            break;
        } catch (const AppError &error) {
            if (attempt == 2)
                return fail(QStringLiteral("change %1: %2").arg(number).arg(error.message()));
        }
    }
    m_changes.push_back({number, monotonicNs(), stage});
    return true;
}

// The next room in turn queues a song, so each room asks once in the timer's round.
void Venue::request()
{
    Room &room = m_rooms[m_nextRequester++ % m_rooms.size()];
    const qint64 record = 1 + qint64(m_random() % unsigned(m_songs - plannedChanges()));
    tell(room, "request " + QByteArray::number(record));
    ++m_requestsMade;
}

void Venue::countConnections()
{
    QSqlQuery query(monitor());
    if (!query.exec(QStringLiteral("SELECT application_name, count(*) FROM pg_stat_activity "
                                   "WHERE datname = '%1' AND usename = '%2' GROUP BY 1")
                        .arg(LibraryName, Role))) {
        monitor().close(); // the server restarts: opened again at the next count
        return;
    }
    int all = 0;
    int ofRooms = 0;
    while (query.next()) {
        const int count = query.value(1).toInt();
        all += count;
        if (query.value(0).toString().startsWith(QLatin1String("room-"))) {
            ofRooms += count;
            m_mostOfOneRoom = std::max(m_mostOfOneRoom, count);
        }
    }
    m_mostConnections = std::max(m_mostConnections, all);
    m_mostOfRooms = std::max(m_mostOfRooms, ofRooms);
}

// Changes at `changesPerSecond` for the phase's seconds, the rooms requesting ten times as
// often at ten times the rate (every 30 s a room at the venue's).
bool Venue::phase(int changesPerSecond, Stage stage)
{
    QTimer changes;
    changes.setInterval(1000 / changesPerSecond);
    QEventLoop loop;
    bool failed = false;
    QObject::connect(&changes, &QTimer::timeout, [&] {
        if (!change(stage)) {
            failed = true;
            loop.quit();
        }
    });
    m_requests.setInterval(int(30000 / changesPerSecond / m_rooms.size()));
    m_requests.start();
    changes.start();
    QTimer::singleShot(m_seconds * 1000, &loop, &QEventLoop::quit);
    m_loop = &loop;
    loop.exec();
    m_loop = nullptr;
    return !failed && (!m_interrupted || fail(QStringLiteral("interrupted")));
}

bool Venue::allShown(Stage stage) const
{
    return std::all_of(m_rooms.begin(), m_rooms.end(), [&](const Room &room) {
        return std::all_of(m_changes.begin(), m_changes.end(), [&](const Change &change) {
            return change.stage != stage || room.shown.contains(change.number);
        });
    });
}

// Stopped and started on the same data; the first changes are made as soon as it accepts.
bool Venue::restart()
{
    const qint64 stopping = monotonicNs();
    if (!m_server.stop() || !m_server.start())
        return fail(m_server.errorString());
    m_upAt = monotonicNs();
    m_downSeconds = (m_upAt - stopping) / 1e9;
    for (int i = 0; i < ChangesAfterRestart; ++i)
        if (!change(Stage::Restart))
            return false;
    waitFor([&] {
        return allShown(Stage::Restart)
               && std::all_of(m_rooms.begin(), m_rooms.end(), [&](const Room &room) { return room.backAt > m_upAt; });
    }, 60000);
    return !m_interrupted || fail(QStringLiteral("interrupted"));
}

bool Venue::finish()
{
    m_requests.stop();
    tellAll("finish");
    m_windows.append({QString(), monotonicNs()});
    return waitFor([&] {
        return std::all_of(m_rooms.begin(), m_rooms.end(),
                           [](const Room &room) { return room.ended && room.process.state() == QProcess::NotRunning; });
    }, 60000) || fail(QStringLiteral("not every room finished"));
}

bool Venue::run()
{
    if (m_songs <= plannedChanges() + 100)
        return fail(QStringLiteral("too few songs for the changes planned"));
    QFile loadAverage(QStringLiteral("/proc/loadavg"));
    if (loadAverage.open(QIODevice::ReadOnly))
        std::printf("load average before the run: %s", loadAverage.readLine().constData());
    std::printf("%zu rooms, %d songs, %d s a phase. A room is the program's Library in a process of its own, not a "
                "player window:\nthe change path (listener, log read, playlist, search index, queue) is the code the "
                "window runs; the engine and the windows are not on it.\n",
                m_rooms.size(), m_songs, m_seconds);
    std::fflush(stdout);
    if (!setUpServer() || !fillLibrary() || !startRooms())
        return false;
    for (int i = 0; i < FirstRequests * int(m_rooms.size()); ++i)
        request();
    mark(QStringLiteral("quiet"));
    QTest::qWait(QuietSeconds * 1000);
    std::printf("phase 1: %d s at 1 change a second, a request a room every 30 s\n", m_seconds);
    std::fflush(stdout);
    mark(QStringLiteral("slow"));
    if (!phase(1, Stage::Slow))
        return false;
    waitFor([&] { return allShown(Stage::Slow); }, 15000);
    std::printf("restart: the server stopped and started again, %d changes as it accepts\n", ChangesAfterRestart);
    std::fflush(stdout);
    mark(QStringLiteral("restart"));
    if (!restart())
        return false;
    std::printf("phase 2: %d s at 10 changes a second, a request a room every 3 s\n", m_seconds);
    std::fflush(stdout);
    mark(QStringLiteral("fast"));
    if (!phase(10, Stage::Fast))
        return false;
    waitFor([&] { return allShown(Stage::Fast); }, 15000);
    m_connections.stop();
    return (!m_interrupted || fail(QStringLiteral("interrupted"))) && finish() && report();
}

// What the driver prints: how soon the rooms showed the changes, what each room cost, the
// server's connections, the restart, and whether anything was lost.
bool Venue::report()
{
    printLatencies();
    printRooms();
    printServer();
    return checkEnd();
}

// For each change, the slowest room, and every room and change.
void Venue::printLatencies() const
{
    const auto spread = [&](const char *what, Stage stage, bool search, const char *goal) {
        std::vector<double> everyRoom;
        std::vector<double> pairs;
        int changes = 0;
        int missing = 0;
        for (const Change &change : m_changes) {
            if (change.stage != stage || (search && !isSearched(change.number, slowChanges())))
                continue;
            ++changes;
            double slowest = 0;
            bool all = true;
            for (const Room &room : m_rooms) {
                const qint64 at = (search ? room.found : room.shown).value(change.number);
                if (at == 0) {
                    all = false;
                    ++missing;
                    continue;
                }
                pairs.push_back((at - change.committedAt) / 1e6);
                slowest = std::max(slowest, pairs.back());
            }
            if (all)
                everyRoom.push_back(slowest);
        }
        std::printf("%-40s p50 %7.1f  p99 %7.1f ms (%zu of %d changes)  every room x change: p50 %6.1f  "
                    "p99 %7.1f ms%s  %s\n",
                    what, percentile(everyRoom, 0.5), percentile(everyRoom, 0.99), everyRoom.size(), changes,
                    percentile(pairs, 0.5), percentile(pairs, 0.99),
                    missing ? qPrintable(QStringLiteral("  (%1 never shown)").arg(missing)) : "", goal);
    };
    std::printf("\nfrom the driver's commit to every one of the %zu rooms:\n", m_rooms.size());
    spread("playlist shows it, 1 change/s", Stage::Slow, false, "(goal <= 300 ms / 1 s)");
    spread("playlist shows it, 10 changes/s", Stage::Fast, false, "(goal <= 300 ms / 1 s)");
    spread("search finds it, 1 change/s", Stage::Slow, true, "(goal <= 300 ms / 1 s)");
    spread("search finds it, 10 changes/s (1 in 10)", Stage::Fast, true, "(goal <= 300 ms / 1 s)");
}

// CPU, stalls and memory, median and max over the rooms.
void Venue::printRooms() const
{
    const auto windowSeconds = [&](const QString &window) {
        for (qsizetype i = 0; i + 1 < m_windows.size(); ++i)
            if (m_windows[i].first == window)
                return (m_windows[i + 1].second - m_windows[i].second) / 1e9;
        return 0.0;
    };
    const auto overRooms = [&](const std::function<double(const Room &)> &value) {
        std::vector<double> values;
        for (const Room &room : m_rooms)
            values.push_back(value(room));
        return std::pair(median(values), *std::max_element(values.begin(), values.end()));
    };
    std::printf("\nper room, median / max over the rooms:\n");
    const auto [startCpu, startCpuMax] =
        overRooms([](const Room &room) { return room.windows.value("start").cpuSeconds; });
    std::printf("  CPU to start (playlist, index, queue of %d songs): %.2f / %.2f s\n", m_songs, startCpu, startCpuMax);
    for (const QString &name : QStringList{"quiet", "slow", "restart", "fast"}) {
        const auto of = [&](const std::function<double(const Room::Window &)> &value) {
            return overRooms([&](const Room &room) { return value(room.windows.value(name)); });
        };
        const double seconds = windowSeconds(name);
        const auto [cpu, cpuMax] = of([](const Room::Window &w) { return w.cpuSeconds; });
        const auto [stall, stallMax] = of([](const Room::Window &w) { return w.stallMs; });
        const auto [follow, followMax] = of([](const Room::Window &w) { return w.longestFollow.wallMs; });
        const auto [own, ownMax] = of([](const Room::Window &w) { return w.longestFollow.cpuMs; });
        const auto [waiting, waitingMax] = of([](const Room::Window &w) { return w.longestFollow.waitMs; });
        const auto [stored, storedMax] = of([](const Room::Window &w) { return w.longestRequest.wallMs; });
        const auto [blocked, blockedMax] = of([](const Room::Window &w) {
            return w.longestRequest.wallMs - w.longestRequest.cpuMs - w.longestRequest.waitMs;
        });
        std::printf("  %-7s %5.1f s: CPU %4.1f / %4.1f %% of a core; longest stall %5.1f / %5.1f ms%s\n",
                    qPrintable(name), seconds, 100 * cpu / seconds, 100 * cpuMax / seconds, stall, stallMax,
                    name == QLatin1String("slow") || name == QLatin1String("fast") ? " (goal <= 16 ms)" : "");
        if (followMax > 0 || storedMax > 0)
            std::printf("          on the room's thread, the longest change followed %5.1f / %5.1f ms (its own "
                        "CPU %4.1f / %4.1f, waiting for a CPU %5.1f / %5.1f);\n"
                        "          the longest request stored %5.1f / %5.1f ms (blocked on the server %4.1f / %4.1f)\n",
                        follow, followMax, own, ownMax, waiting, waitingMax, stored, storedMax, blocked, blockedMax);
    }
    const auto [peak, peakMax] = overRooms([](const Room &room) { return room.peakKiB / 1024.0; });
    const auto [resident, residentMax] = overRooms([](const Room &room) { return room.residentKiB / 1024.0; });
    std::printf("  memory: peak (VmHWM) %.1f / %.1f MiB, at the end (VmRSS) %.1f / %.1f MiB\n", peak, peakMax, resident,
                residentMax);
    std::printf("  (\"quiet\": no changes, only the 1 ms timer of the stall meter, which every window pays)\n");
}

// The connections the server saw, and the restart.
void Venue::printServer() const
{
    const size_t rooms = m_rooms.size();
    std::printf("\nserver connections to the library, counted every 250 ms in pg_stat_activity:\n"
                "  at most %d at once, %d of them the rooms' (%.2f a room); the most one room held: %d (goal <= 2)\n",
                m_mostConnections, m_mostOfRooms, double(m_mostOfRooms) / double(rooms), m_mostOfOneRoom);

    std::vector<double> back;
    std::vector<double> caughtUp;
    int lost = 0;
    for (const Room &room : m_rooms) {
        lost += room.lostAt > 0;
        if (room.backAt > m_upAt)
            back.push_back((room.backAt - m_upAt) / 1e9);
        qint64 last = 0;
        bool all = true;
        for (const Change &change : m_changes)
            if (change.stage == Stage::Restart) {
                last = std::max(last, room.shown.value(change.number));
                all = all && room.shown.contains(change.number);
            }
        if (all)
            caughtUp.push_back((std::max(last, room.backAt) - m_upAt) / 1e9);
    }
    std::printf("\nrestart: the server was down %.2f s (stop to accepting again); %d rooms said it was lost\n"
                "  back (serverBack) in %zu of %zu rooms, p50 %.2f s, all after %.2f s\n"
                "  caught up with the %d changes made right after, %zu of %zu rooms, all after %.2f s (goal <= 15 s)\n",
                m_downSeconds, lost, back.size(), rooms, median(back), percentile(back, 1), ChangesAfterRestart,
                caughtUp.size(), rooms, percentile(caughtUp, 1));
}

// Every room shows the table, and its queue is what it was asked for and stored.
bool Venue::checkEnd()
{
    const size_t rooms = m_rooms.size();
    QString table;
    try {
        table = digestOf(m_store.loadEntries());
    } catch (const AppError &error) {
        return fail(error.message());
    }
    int sameTable = 0;
    int sameQueue = 0;
    int requestsKept = 0;
    int requestsLost = 0;
    int unfound = 0;
    int wholeReadings = 0;
    QStringList errors;
    for (const Room &room : m_rooms) {
        sameTable += room.digest == table;
        QList<qint64> stored;
        try {
            for (const QueuedSong &song : m_store.loadQueue(room.player))
                stored << song.rowId;
        } catch (const AppError &error) {
            return fail(error.message());
        }
        sameQueue += room.endQueue == listed(room.queue) && stored == room.queue;
        requestsKept += room.requestsKept;
        requestsLost += room.requestsLost;
        unfound += room.unfound;
        wholeReadings += room.wholeReadings;
        errors += room.errors;
    }
    std::printf("\nat the end (%zu changes made): %d of %zu rooms' playlists equal the table (%s); %d of %zu queues "
                "are what was requested and stored\n",
                m_changes.size(), sameTable, rooms, qPrintable(table), sameQueue, rooms);
    std::printf("  %d requests made; of those that met the restart %d were kept to be stored with the next, %d lost; "
                "searches that did not find a change shown: %d; playlists read whole: %d\n",
                m_requestsMade, requestsKept, requestsLost, unfound, wholeReadings);
    if (requestsLost > 0)
        std::printf("  a request lost: %s\n", qPrintable(m_lostRequest));
    if (!errors.isEmpty())
        std::printf("  %lld errors the rooms would have shown, the first: %s\n", qlonglong(errors.size()),
                    qPrintable(errors.first()));
    return sameTable == int(rooms) && sameQueue == int(rooms);
}

} // namespace

int main(int argc, char **argv)
{
    if (argc > 5 && qstrcmp(argv[1], "--room") == 0) {
        QCoreApplication app(argc, argv);
        return room(std::atoi(argv[2]), std::atoi(argv[3]), std::atoi(argv[4]), std::atoi(argv[5]));
    }
    TestEnvironment env;
    QCoreApplication app(argc, argv);
    const int rooms = argc > 1 ? std::max(1, std::atoi(argv[1])) : 100;
    const int songs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 100000;
    const int seconds = argc > 3 ? std::max(1, std::atoi(argv[3])) : 30;
    // Interrupted, the run still ends its rooms and its server.
    if (::pipe(interruptPipe) != 0)
        return 1;
    std::signal(SIGINT, interrupted);
    std::signal(SIGTERM, interrupted);
    QTemporaryDir home;
    PostgresServer server;
    Venue venue(server, home.path(), rooms, songs, seconds);
    return venue.run() ? 0 : 1;
}
