// Another player adds a song to the library while the main window shows N songs: the
// longest the window's event loop is held up from then until its playlist shows the
// song (goal: at most 50 ms), the median of 5 changes after a first one, and how long
// the change took to show.
//   bench_reload [entries...]     (default 100000 1000000, each in a process of its own)
#include "bench/Median.h"
#include "bench/StallMeter.h"
#include "library/Library.h"
#include "tests/support/GeneratedLibrary.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/TestSupport.h"
#include "ui/Windows.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTest>
#include <QThread>

#include <cstdio>
#include <memory>

namespace {

constexpr int Changes = 5;

// The other player: a connection of its own, on a thread of its own, as another
// process would be; the window's thread does not wait for it.
std::unique_ptr<QThread> addSongElsewhere(int number)
{
    std::unique_ptr<QThread> other(QThread::create([number] {
        LibraryStore store;
        store.connect();
        SongRecord record;
        record[SongRecord::Path] = QStringLiteral("/songs/新歌%1.mp3").arg(number);
        QList<SongRecord> records{record};
        store.insertAllNumbered(records);
    }));
    other->start();
    return other;
}

int measure(int entries)
{
    TestEnvironment env;
    if (const QString failed = writeGeneratedLibrary(entries); !failed.isEmpty()) {
        std::fprintf(stderr, "bench_reload: %s\n", qPrintable(failed));
        return 1;
    }
    ShownPlayer player;
    Library &library = *Windows::library();
    std::vector<double> stalls, seen;
    double first = 0;
    // The first change also meets what the start left running (the search index being
    // built): it is said apart.
    for (int change = 0; change <= Changes; ++change) {
        const int before = library.playlistNames()->rowCount();
        StallMeter stall;
        QElapsedTimer clock;
        clock.start();
        const std::unique_ptr<QThread> other = addSongElsewhere(change);
        const bool shown =
            QTest::qWaitFor([&] { return library.playlistNames()->rowCount() == before + 1; }, 60000);
        other->wait();
        if (!shown) {
            std::fprintf(stderr, "bench_reload: the change was not seen\n");
            return 1;
        }
        if (change == 0) {
            first = stall.longestMs();
            continue;
        }
        stalls.push_back(stall.longestMs());
        seen.push_back(clock.nsecsElapsed() / 1e6);
    }
    std::printf("%9d songs: longest stall %.1f ms (median of %d changes; max %.1f; goal <= 50 ms; "
                "the first after the start %.1f), seen after %.0f ms (median; the library is asked "
                "once a second)\n",
                entries, median(stalls), Changes, *std::max_element(stalls.begin(), stalls.end()), first,
                median(seen));
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc == 3 && qstrcmp(argv[1], "--one") == 0) {
        QApplication app(argc, argv);
        return measure(QByteArray(argv[2]).toInt());
    }
    QCoreApplication app(argc, argv);
    QStringList sizes = app.arguments().mid(1);
    if (sizes.isEmpty())
        sizes = {QStringLiteral("100000"), QStringLiteral("1000000")};
    std::printf("reload after a change elsewhere (SQLite):\n");
    std::fflush(stdout);
    int failures = 0;
    for (const QString &size : sizes) {
        QProcess one;
        one.setProcessChannelMode(QProcess::ForwardedChannels);
        one.start(app.applicationFilePath(), {QStringLiteral("--one"), size});
        one.waitForFinished(-1);
        failures += one.exitCode() != 0 ? 1 : 0;
    }
    return failures == 0 ? 0 : 1;
}
