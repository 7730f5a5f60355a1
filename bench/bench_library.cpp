// Library figures with 100,000 records beside the sqlite3 command doing the same work:
// the playlist load, one lookup by item number, and 10,000 records in one transaction.
#include "core/SongRecord.h"
#include "platform/Library.h"
#include "platform/LibraryQuery.h"
#include "platform/LibraryTable.h"

#include "tests/support/ScriptedDialogs.h"
#include "tests/support/TestSupport.h"
#include "ui/PlaylistBox.h"
#include "ui/Windows.h"
#include "ui/main.h"
#include "ui/sing.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>

#include <cstdio>

namespace {

constexpr int LibrarySize = 100000;
constexpr int BulkSize = 10000;

QString songPath(int i)
{
    return QStringLiteral("/home/user/音乐/歌手%1/第%2首 很好听的歌.mp3").arg(i % 500).arg(i);
}

void appendSong(LibraryTable &table, int number, const QString &path)
{
    const QString itemNumber = SongRules::itemNumberText(number);
    table.append();
    table.setFieldValue("itemno", itemNumber);
    table.setFieldValue("name", SongRules::displayName(itemNumber, path));
    table.setFieldValue("language", SongRules::scannedLanguage());
    table.setFieldValue("sing", SongRules::orUnknown(QString()));
    table.setFieldValue("special", SongRules::orUnknown(QString()));
    table.setFieldValue("path", path);
    table.post();
}

long residentKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    return -1;
}

// Wall time of one sqlite3 process, start-up included; -1 when it failed.
double sqlite3RunMs(const QString &file, const QString &sql, const QByteArray &input = {})
{
    QProcess process;
    process.setStandardOutputFile(QProcess::nullDevice());
    QElapsedTimer timer;
    timer.start();
    process.start(QStringLiteral("sqlite3"), sql.isEmpty() ? QStringList{file} : QStringList{file, sql});
    process.write(input);
    process.closeWriteChannel();
    if (!process.waitForFinished(60000) || process.exitCode() != 0)
        return -1;
    return timer.nsecsElapsed() / 1e6;
}

// The best of three runs, as the load is measured.
double sqlite3Ms(const QString &file, const QString &sql)
{
    double best = -1;
    for (int run = 0; run < 3; ++run) {
        const double ms = sqlite3RunMs(file, sql);
        if (best < 0 || (ms >= 0 && ms < best))
            best = ms;
    }
    return best;
}

// count INSERTs of songs numbered from firstNumber, between BEGIN and COMMIT.
QByteArray insertScript(int firstNumber, int count)
{
    QByteArray script = "BEGIN;\n";
    for (int i = firstNumber; i < firstNumber + count; ++i) {
        const QString itemNumber = SongRules::itemNumberText(i);
        const QString path = songPath(i);
        script += QStringLiteral("INSERT INTO play VALUES('%1','%2','未知','未知','未知','%3');\n")
                      .arg(itemNumber, SongRules::displayName(itemNumber, path), path)
                      .toUtf8();
    }
    return script + "COMMIT;\n";
}

double elapsedMs(const QElapsedTimer &timer)
{
    return timer.nsecsElapsed() / 1e6;
}

void report(const char *what, double ms, double reference)
{
    std::printf("%-44s %9.3f ms   sqlite3 %9.3f ms   ratio %6.2f\n", what, ms, reference,
                reference > 0 ? ms / reference : 0.0);
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv); // the window figures below need a display
    QTemporaryDir home;
    qputenv("XDG_CONFIG_HOME", home.filePath("config").toLocal8Bit());
    qputenv("XDG_DATA_HOME", home.filePath("data").toLocal8Bit());
    const QString file = home.filePath("data/vanto/player/play.db");

    {
        Library createdLibrary;
        LibraryTable &created = createdLibrary.Table1; // the file and its empty table
        created.open();
    }
    // Filled by the sqlite3 command, so the memory figures below start from a clean process.
    if (sqlite3RunMs(file, QString(), insertScript(1, LibrarySize)) < 0) {
        std::printf("sqlite3 could not fill %s\n", qPrintable(file));
        return 1;
    }
    std::printf("library: %d records in %s\n\n", LibrarySize, qPrintable(file));

    // The playlist load: open (one select), then first/next/eof collecting name and path.
    // The first load and the best of three, each from a closed table.
    const long rssBefore = residentKb();
    Library tableLibrary;
    LibraryTable &table = tableLibrary.Table1;
    QStringList names;
    QStringList paths;
    double firstLoadMs = 0;
    double bestLoadMs = 0;
    double openMs = 0;
    long rssLoaded = 0;
    for (int run = 0; run < 3; ++run) {
        table.close();
        names = QStringList();
        paths = QStringList();
        QElapsedTimer timer;
        timer.start();
        table.open();
        const double opened = elapsedMs(timer);
        for (table.first(); !table.eof(); table.next()) {
            names.append(table.fieldValue("name"));
            paths.append(table.fieldValue("path"));
        }
        const double ms = elapsedMs(timer);
        if (run == 0) {
            firstLoadMs = ms;
            rssLoaded = residentKb();
        }
        if (run == 0 || ms < bestLoadMs) {
            bestLoadMs = ms;
            openMs = opened;
        }
    }
    QElapsedTimer timer;
    names.clear();
    paths.clear();
    timer.start();
    for (table.first(); !table.eof(); table.next()) {
        names.append(table.fieldValue("name"));
        paths.append(table.fieldValue("path"));
    }
    const double reloadMs = elapsedMs(timer);
    const double selectRef = sqlite3Ms(file, QStringLiteral("select name, path from play"));
    report("load playlist, table closed (first run)", firstLoadMs, selectRef);
    report("load playlist, table closed (best of 3)", bestLoadMs, selectRef);
    std::printf("%-44s %9.3f ms\n", "  of which open (the one select)", openMs);
    report("load playlist, table already open", reloadMs, selectRef);

    // Lookup: the mean of many, and the first one on a fresh query.
    Library queryLibrary;
    LibraryQuery &query = queryLibrary.Query1;
    timer.start();
    query.close();
    query.setParameter("number", SongRules::itemNumberText(LibrarySize / 2));
    query.open();
    const double firstLookupMs = elapsedMs(timer);
    constexpr int lookups = 2000;
    timer.start();
    for (int i = 0; i < lookups; ++i) {
        query.close();
        query.setParameter("number", SongRules::itemNumberText(1 + (i * 7919) % LibrarySize));
        query.open();
        if (query.fieldValue("path").isEmpty())
            std::printf("lookup %d found nothing\n", i);
    }
    const double lookupMs = elapsedMs(timer) / lookups;
    const double lookupRef =
        sqlite3Ms(file, QStringLiteral("select * from play where itemno='%1'")
                            .arg(SongRules::itemNumberText(LibrarySize / 2)));
    report("lookup by item number (mean of 2000)", lookupMs, lookupRef);
    std::printf("%-44s %9.3f ms (connects first)\n", "  first lookup", firstLookupMs);

    // 10,000 records in one transaction, the directory scan's way.
    table.last();
    timer.start();
    table.beginBulk();
    for (int i = 0; i < BulkSize; ++i)
        appendSong(table, table.nextItemNumber(), songPath(LibrarySize + 1 + i));
    table.commitBulk();
    const double bulkMs = elapsedMs(timer);
    const double bulkRef =
        sqlite3RunMs(file, QString(), insertScript(LibrarySize + BulkSize + 1, BulkSize));
    report("insert 10,000 in one transaction", bulkMs, bulkRef);

    std::printf("\nmemory (VmRSS): before open %ld kB, after the first load %ld kB: the open table "
                "and a playlist of %d entries take %ld kB\n",
                rssBefore, rssLoaded, LibrarySize, rssLoaded - rssBefore);
    names.clear();
    paths.clear();
    names.squeeze();
    paths.squeeze();
    const long rssTableOnly = residentKb();
    for (table.first(); !table.eof(); table.next()) {
        names.append(table.fieldValue("name"));
        paths.append(table.fieldValue("path"));
    }
    std::printf("the playlist's two QStringLists of %lld entries (sharing the table's texts): +%ld kB\n",
                static_cast<long long>(names.size()), residentKb() - rssTableOnly);
    table.close();

    // Through the windows: the playlist filled into the main window's lists, and
    // "添加目录" of a directory of 10,000 files in the song manager.
    {
        WindowsFixture windows;
        QElapsedTimer shown;
        shown.start();
        Windows::library()->LoadPlaylist();
        const double firstFill = elapsedMs(shown);
        shown.start();
        Windows::library()->LoadPlaylist();
        const double secondFill = elapsedMs(shown);
        std::printf("\nLoadPlaylist into the main window (%d entries): first %.1f ms, again %.1f ms"
                    " (ratio to the sqlite3 select %.2f)\n",
                    control<PlaylistBox>(mainform, "sb")->count(), firstFill, secondFill, firstFill / selectRef);

        const QString songs = home.filePath("songs");
        QDir().mkpath(songs);
        for (int i = 0; i < BulkSize; ++i)
            QFile(QStringLiteral("%1/第%2首.mp3").arg(songs).arg(i)).open(QIODevice::WriteOnly);
        ScriptedDialogs &dialogs = ScriptedDialogs::install();
        dialogs.directoryAnswers = {songs};
        singform->FormActivate();
        const int before = Windows::library()->Table1.recordCount();
        shown.start();
        singform->suiButton7Click();
        const double scanMs = elapsedMs(shown);
        std::printf("添加目录 of %d files through the song manager: %.1f ms (%d records added)\n",
                    BulkSize, scanMs, Windows::library()->Table1.recordCount() - before);
    }

    std::printf("\ngoals: load <= 300 ms and <= 3x sqlite3's select; lookup < 1 ms; "
                "10,000 inserted <= 1 s\n");
    return 0;
}
