// Library figures with 100,000 records, on SQLite and on a PostgreSQL server, each
// beside its command-line client doing the same work (sqlite3, psql): the playlist load
// into the main window, one lookup by item number, 10,000 records added in one
// transaction, and the memory of the open library with its playlist.
//   bench_library [sqlite|postgresql|both]     (default both, each in a process of its own)
#include "core/ScanRules.h"
#include "core/SongRecord.h"
#include "library/Library.h"
#include "library/LibraryTable.h"
#include "tests/support/PlayerProcess.h"
#include "tests/support/PostgresServer.h"

#include "tests/support/LibraryBackend.h"
#include "tests/support/ScriptedDialogs.h"
#include "tests/support/TestSupport.h"
#include "ui/MainWindow.h"
#include "ui/PlaylistBox.h"
#include "ui/SongManager.h"
#include "ui/Windows.h"

#include <QApplication>
#include <QDir>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

namespace {

constexpr int LibrarySize = 100000;
constexpr int BulkSize = 10000;
constexpr int Lookups = 2000;
// The service LibraryBackend writes into the service file it points libpq at.
const QString ServiceName = QStringLiteral("vanto_test");

QString songPath(int i)
{
    return QStringLiteral("/home/user/音乐/歌手%1/第%2首 很好听的歌.mp3").arg(i % 500).arg(i);
}


double elapsedMs(const QElapsedTimer &timer)
{
    return timer.nsecsElapsed() / 1e6;
}

// psql itself, not Debian's wrapper script in front of it, which would add a Perl start.
QString psqlProgram()
{
    const QString bin = PostgresServer::binaryDirectory();
    return bin.isEmpty() ? QStringLiteral("psql") : bin + QStringLiteral("/psql");
}

// The command-line client of the library, connected as the player connects: the
// SQLite file, or the service through the service and password files libpq is given.
class Client {
public:
    Client(bool server, QString file) : m_server(server), m_file(std::move(file)) {}

    const char *name() const { return m_server ? "psql" : "sqlite3"; }

    // Wall time of one client process, start-up included; -1 when it failed. Without
    // `sql` the client reads its statements from `input`.
    double runMs(const QString &sql, const QByteArray &input = {}) const
    {
        QProcess process;
        process.setStandardOutputFile(QProcess::nullDevice());
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QString program = QStringLiteral("sqlite3");
        QStringList arguments{m_file};
        if (m_server) {
            program = psqlProgram();
            arguments = {"-X", "-q", "-A", "-t", "-v", "ON_ERROR_STOP=1", "service=" + ServiceName};
        }
        if (!sql.isEmpty())
            arguments << (m_server ? QStringList{"-c", sql} : QStringList{sql});
        QElapsedTimer timer;
        timer.start();
        process.start(program, arguments);
        process.write(input);
        process.closeWriteChannel();
        if (!process.waitForFinished(300000) || process.exitCode() != 0)
            return -1;
        return elapsedMs(timer);
    }

    // The best of three runs.
    double bestMs(const QString &sql) const
    {
        double best = -1;
        for (int run = 0; run < 3; ++run) {
            const double ms = runMs(sql);
            if (best < 0 || (ms >= 0 && ms < best))
                best = ms;
        }
        return best;
    }

private:
    bool m_server;
    QString m_file;
};

// count INSERTs of songs numbered from firstNumber, between BEGIN and COMMIT; the same
// statements suit both databases.
QByteArray insertScript(int firstNumber, int count)
{
    QByteArray script = "BEGIN;\n";
    for (int i = firstNumber; i < firstNumber + count; ++i) {
        const QString itemNumber = SongRules::itemNumberText(i);
        const QString path = songPath(i);
        script += QStringLiteral("INSERT INTO play (itemno, name, language, sing, special, path) "
                                 "VALUES('%1','%2','未知','未知','未知','%3');\n")
                      .arg(itemNumber, SongRules::displayName(itemNumber, path), path)
                      .toUtf8();
    }
    return script + "COMMIT;\n";
}

// One line of the table: our figure, the client's, their ratio and the goal.
void row(const char *what, double ms, double reference, const char *goal)
{
    if (reference > 0)
        std::printf("%-42s %10.3f ms %10.3f ms %7.2f   %s\n", what, ms, reference, ms / reference, goal);
    else
        std::printf("%-42s %10.3f ms %13s %7s   %s\n", what, ms, "", "", goal);
}

int measure(bool server)
{
    QTemporaryDir home;
    const QString configHome = home.filePath("config");
    const QString dataHome = home.filePath("data");
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(configHome));
    qputenv("XDG_DATA_HOME", QFile::encodeName(dataHome));
    if (server)
        qputenv("VANTO_TEST_LIBRARY", "postgresql");
    LibraryBackend backend;
    if (!backend.useFor(configHome, dataHome)) {
        std::printf("no library: %s\n", qPrintable(backend.errorString()));
        return 1;
    }
    QString file;
    {
        LibraryStore created; // the empty table, made as the player makes it
        created.connect();
        file = created.fileName();
    }
    const Client client(server, file);
    // Filled by the client, so the memory figures below start from a clean process.
    QElapsedTimer timer;
    timer.start();
    if (client.runMs(QString(), insertScript(1, LibrarySize)) < 0) {
        std::printf("%s could not fill the library\n", client.name());
        return 1;
    }
    std::printf("%s library: %d records (filled by %s in %.0f ms)\n\n",
                server ? "PostgreSQL" : "SQLite", LibrarySize, client.name(), elapsedMs(timer));

    const double selectRef = client.bestMs(QStringLiteral("select name, path from play"));
    const double lookupRef = client.bestMs(QStringLiteral("select * from play where itemno='%1'")
                                               .arg(SongRules::itemNumberText(LibrarySize / 2)));

    WindowsFixture windows;
    Library &library = *Windows::library();
    const long rssBefore = procStatusNumber(QCoreApplication::applicationPid(), "VmRSS");
    timer.start();
    library.LoadPlaylist();
    const double firstFill = elapsedMs(timer);
    const long rssLoaded = procStatusNumber(QCoreApplication::applicationPid(), "VmRSS");
    timer.start();
    library.LoadPlaylist();
    const double secondFill = elapsedMs(timer);
    const int entries = control<PlaylistBox>(mainform, "sb")->count();

    // The parts of a first load: the select with the rows read into entries, on a
    // connection of its own, and the rest (table rows, the list models).
    double selectMs = 0;
    {
        LibraryStore parts;
        parts.connect();
        timer.start();
        const SongRows rows = parts.loadEntries();
        selectMs = elapsedMs(timer);
    }

    // Lookup: the first one on a fresh store (it connects first), the first one on a
    // connected store, then the mean of many.
    double firstLookup = 0;
    {
        LibraryStore fresh;
        timer.start();
        fresh.findByItemNumber(SongRules::itemNumberText(LibrarySize / 2));
        firstLookup = elapsedMs(timer);
    }
    LibraryStore lookups;
    lookups.connect();
    timer.start();
    lookups.findByItemNumber(SongRules::itemNumberText(LibrarySize / 3));
    const double firstConnectedLookup = elapsedMs(timer);
    int missed = 0;
    timer.start();
    for (int i = 0; i < Lookups; ++i)
        missed += lookups.findByItemNumber(SongRules::itemNumberText(1 + (i * 7919) % LibrarySize)).isEmpty();
    const double lookupMs = elapsedMs(timer) / Lookups;

    // 10,000 new records in one transaction, as the directory scan stores them: looked for
    // among the stored paths first.
    QList<SongRecord> batch;
    batch.reserve(BulkSize);
    for (int i = 0; i < BulkSize; ++i)
        batch.append(ScanRules::scannedRecord(songPath(LibrarySize + 1 + i)));
    LibraryStore bulk;
    LibraryTable bulkTable(bulk);
    bulkTable.open();
    timer.start();
    bulkTable.appendNumberedNew(batch);
    const double bulkMs = elapsedMs(timer);
    const double bulkRef = client.runMs(QString(), insertScript(LibrarySize + BulkSize + 1, BulkSize));

    std::printf("%-42s %13s %13s %7s   %s\n", "", "vanto", client.name(), "ratio", "goal");
    row("LoadPlaylist, first (fresh, table closed)", firstFill, selectRef, "<= 2x client");
    row("  of which the select and reading the rows", selectMs, selectRef, "");
    row("LoadPlaylist again", secondFill, selectRef, "<= 2x client");
    row("lookup by item number, first (connects)", firstLookup, lookupRef, "");
    row("lookup by item number, first (connected)", firstConnectedLookup, lookupRef, "< 1 ms");
    row("lookup by item number, mean of 2000", lookupMs, lookupRef, "< 1 ms");
    row("10,000 added in one transaction", bulkMs, bulkRef, "<= 1000 ms");
    std::printf("%-42s %10.1f MB %35s\n", "memory: open library with its playlist",
                (rssLoaded - rssBefore) / 1024.0, "<= 40 MB");
    std::printf("\n%d entries in the main window's list; VmRSS %ld kB before the first load, %ld kB"
                " after it; %d lookups found nothing\n",
                entries, rssBefore, rssLoaded, missed);

    // "添加目录" of a directory of 10,000 files through the song manager.
    const QString songs = home.filePath("songs");
    QDir().mkpath(songs);
    for (int i = 0; i < BulkSize; ++i)
        QFile(QStringLiteral("%1/第%2首.mp3").arg(songs).arg(i)).open(QIODevice::WriteOnly);
    ScriptedDialogs &dialogs = ScriptedDialogs::install();
    dialogs.directoryAnswers = {songs};
    singform->FormActivate();
    // Counted on a connection of its own: the client's records are not yet in the table.
    const auto stored = [] {
        LibraryStore counter;
        return counter.loadEntries().size();
    };
    const qsizetype before = stored();
    timer.start();
    singform->suiButton7Click();
    // The scan runs on a thread of its own; it is done once the window shows the library.
    while (singform->isScanning())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    const double scanMs = elapsedMs(timer);
    std::printf("添加目录 of %d files through the song manager: %.1f ms (%lld records added)\n",
                BulkSize, scanMs, static_cast<long long>(stored() - before));
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv); // the windows need a display
    const QString driver = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("both");
    if (driver == QLatin1String("sqlite"))
        return measure(false);
    if (driver == QLatin1String("postgresql"))
        return measure(true);
    if (driver != QLatin1String("both")) {
        std::printf("usage: %s [sqlite|postgresql|both]\n", argv[0]);
        return 2;
    }
    // Each driver in a process of its own, so neither one's memory counts for the other.
    int failed = 0;
    for (const char *each : {"sqlite", "postgresql"}) {
        std::fflush(stdout);
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedChannels);
        child.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(each)});
        if (!child.waitForFinished(-1) || child.exitCode() != 0)
            failed = 1;
        std::printf("\n");
    }
    return failed;
}
