// 点歌 through the real main window with a library of 100,000 generated songs: how long
// the window takes to come up and build its playlist beside an empty library, and what
// a keystroke in the search field costs (the query, the results list and its painting)
// and clearing it (the playlist shown again), beside the sqlite3 command answering a
// Han substring with LIKE on the same library.
//   bench_search_window [entries]     (default 100000)
#include "bench/GeneratedSongs.h"
#include "bench/Median.h"
#include "bench/SlowestKeystrokes.h"
#include "bench/StallMeter.h"
#include "engine/MediaHeap.h"
#include "library/Library.h"
#include "tests/support/PlayerProcess.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/TestSupport.h"
#include "ui/MainWindow.h"
#include "ui/SongFinder.h"
#include "ui/Windows.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QProcess>
#include <QPropertyAnimation>
#include <QTest>
#include <QTimer>

#include <malloc.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>

namespace {

void fillLibrary(int count)
{
    QList<SongRecord> records;
    for (const SearchableSong &song : generatedSongs(count)) {
        SongRecord record;
        record[SongRecord::Path] = QStringLiteral("/songs/") + song.name.section('-', 1);
        record[SongRecord::Sing] = song.singer;
        record[SongRecord::Language] = song.language;
        records.append(record);
    }
    LibraryStore store;
    store.connect();
    store.insertAllNumbered(records);
}

// What the process holds, freed memory given back first.
double residentMiB()
{
    malloc_trim(0);
    return procStatusNumber(QCoreApplication::applicationPid(), "VmRSS") / 1024.0;
}

struct StartUp {
    double shown;    // windows made, the main window shown, until it is first drawn
    double playlist; // then its playlist built
    double stall;    // the longest the GUI thread did not come round meanwhile
};

// When the main window is first drawn: the first paint of any of its widgets.
class FirstPaint : public QObject {
public:
    explicit FirstPaint(const QElapsedTimer &clock) : m_clock(clock) { qApp->installEventFilter(this); }
    double ms() const { return m_ms; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (m_ms < 0 && event->type() == QEvent::Paint && mainform && watched->isWidgetType()
            && static_cast<QWidget *>(watched)->window() == mainform)
            m_ms = m_clock.nsecsElapsed() / 1e6;
        return false;
    }

private:
    const QElapsedTimer &m_clock;
    double m_ms = -1;
};

StartUp startUp(std::unique_ptr<ShownPlayer> &player)
{
    QElapsedTimer timer;
    timer.start();
    FirstPaint firstPaint(timer);
    StallMeter stalls;
    player = std::make_unique<ShownPlayer>(); // returns with the playlist built
    const double built = timer.nsecsElapsed() / 1e6;
    return {firstPaint.ms(), built - firstPaint.ms(), stalls.longestMs()};
}

struct Keystrokes {
    double median;
    double max;
    // The field cleared after each query: the playlist shown again.
    double clearedMedian;
    double clearedMax;
    SlowestKeystrokes slowest;
};

// Each query typed a character at a time; the time of each keystroke until the list is
// painted, and of clearing the field after it.
Keystrokes type(const QStringList &queries)
{
    QLineEdit *field = control<QLineEdit>(mainform, "search");
    // As a singer types: the field has the focus, so the playlist is out already. The
    // panel slides out as the field takes the focus; typed into before it is out, the
    // list is not drawn, and the keystroke would not count its drawing.
    mainform->activateWindow();
    field->setFocus(Qt::ShortcutFocusReason);
    const QWidget *panel = control<QWidget>(mainform, "suiSideChannel1");
    const QWidget *list = control<QWidget>(mainform, "sb");
    // Out and still: the list lies in the panel some frames before the slide ends, and
    // the slide's last frames would be drawn in the first keystrokes' time.
    const auto *slide = panel->findChild<QPropertyAnimation *>();
    if (!QTest::qWaitFor([&] {
            return panel->rect().contains(list->geometry()) && (!slide || slide->state() == QAbstractAnimation::Stopped);
        }, 5000))
        std::printf("the panel did not come out\n");
    std::vector<double> times, cleared;
    SlowestKeystrokes typed;
    const auto timed = [](const std::function<void()> &keystroke) {
        QElapsedTimer timer;
        timer.start();
        keystroke();
        QCoreApplication::processEvents();
        return timer.nsecsElapsed() / 1e6;
    };
    for (const QString &query : queries) {
        for (int length = 1; length <= query.size(); ++length) {
            times.push_back(timed([&] { field->setText(query.left(length)); }));
            typed.add(times.back(), query.left(length));
        }
        cleared.push_back(timed([&] { field->clear(); }));
    }
    return {median(times), *std::max_element(times.begin(), times.end()), median(cleared),
            *std::max_element(cleared.begin(), cleared.end()), typed};
}

double sqliteLikeMs(const QString &file, const QString &han)
{
    std::vector<double> times;
    for (int run = 0; run < 3; ++run) {
        QProcess sqlite3;
        QElapsedTimer timer;
        timer.start();
        sqlite3.start("sqlite3", {file, QStringLiteral("SELECT name FROM play WHERE name LIKE '%%1%' "
                                                       "OR sing LIKE '%%1%'").arg(han)});
        sqlite3.waitForFinished(-1);
        times.push_back(timer.nsecsElapsed() / 1e6);
    }
    return median(times);
}

} // namespace

int main(int argc, char **argv)
{
    MediaHeap::keepSmall(); // as the program's process is set up
    QApplication app(argc, argv);
    const int count = argc > 1 ? std::atoi(argv[1]) : 100000;

    // Median of 5 starts each; the first start of all pays what every later one finds
    // ready (fonts, styles, plug-ins) and is not counted.
    constexpr int Starts = 5;
    std::unique_ptr<ShownPlayer> player;
    const auto startsMedian = [&](bool keepLast, const std::function<void()> &prepare) {
        std::vector<double> shown, built, stalls;
        for (int run = 0; run < Starts; ++run) {
            prepare();
            const StartUp start = startUp(player);
            shown.push_back(start.shown);
            built.push_back(start.playlist);
            stalls.push_back(start.stall);
            if (!keepLast || run + 1 < Starts)
                player.reset();
        }
        return StartUp{median(shown), median(built), median(stalls)};
    };
    std::vector<std::unique_ptr<TestEnvironment>> emptyEnvironments;
    const auto emptyLibrary = [&] { emptyEnvironments.push_back(std::make_unique<TestEnvironment>()); };
    emptyLibrary();
    startUp(player);
    player.reset();
    // The main window's search index, once it is built for the playlist shown.
    const auto indexBuilt = [] {
        SongFinder *finder = part<SongFinder>(mainform, "finder");
        return QTest::qWaitFor([finder] { return finder->isReady(); }, 60000);
    };
    const double withoutWindow = residentMiB();
    const StartUp emptyStart = startsMedian(true, emptyLibrary);
    if (!indexBuilt()) {
        std::printf("the index did not come\n");
        return 1;
    }
    const double emptyWindow = residentMiB() - withoutWindow;
    player.reset();
    TestEnvironment env;
    fillLibrary(count);
    const double filled = residentMiB();
    // Memory and the index's time are read on the first start with this library: the
    // allocator keeps much of what an earlier player freed (some 40 MiB a start of a
    // million songs, 100 MiB after three), and each later start would count it.
    startUp(player);
    const double withPlaylist = residentMiB() - filled;
    QElapsedTimer indexTimer;
    indexTimer.start();
    if (!indexBuilt()) {
        std::printf("the index did not come\n");
        return 1;
    }
    const double indexReady = indexTimer.nsecsElapsed() / 1e6;
    const double withIndex = residentMiB() - filled;
    player.reset();
    const StartUp fullStart = startsMedian(true, [] {});
    if (!indexBuilt()) {
        std::printf("the index did not come\n");
        return 1;
    }

    std::printf("entries %d\n", count);
    std::printf("main window shown: empty library %.1f ms, %d songs %.1f ms, ratio %.2f (goal <= 1.2)\n",
                emptyStart.shown, count, fullStart.shown, fullStart.shown / emptyStart.shown);
    std::printf("then the playlist built: empty %.1f ms, %d songs %.1f ms later\n", emptyStart.playlist, count,
                fullStart.playlist);
    std::printf("longest GUI stall from start to the playlist built: empty %.1f ms, %d songs %.1f ms "
                "(goal <= 100 ms)\n", emptyStart.stall, count, fullStart.stall);
    std::printf("index ready %.1f ms after that, off the GUI thread\n", indexReady);
    std::printf("memory (VmRSS, freed memory trimmed): the window with an empty library %.1f MiB; with %d songs "
                "%.1f MiB once the playlist is built (%.1f MiB more; goal <= 150), %.1f MiB once the index is "
                "ready (%.1f MiB more; goal <= 250)\n",
                emptyWindow, count, withPlaylist, withPlaylist - emptyWindow, withIndex, withIndex - withPlaylist);

    const Keystrokes latin = type(windowInitialsQueries());
    std::printf("keystroke, initials of 1 to 6 letters: median %.2f ms, max %.2f ms (goal <= 8 / 16 ms); "
                "the field cleared: median %.2f ms, max %.2f ms\n",
                latin.median, latin.max, latin.clearedMedian, latin.clearedMax);
    std::printf(" ");
    latin.slowest.print();
    const QStringList &han = WindowHanWords;
    const Keystrokes chinese = type(han);
    const QString file = env.dataHome() + "/vanto/player/play.db";
    std::vector<double> likes;
    for (const QString &query : han)
        likes.push_back(sqliteLikeMs(file, query));
    std::printf("keystroke, Han of 1 and 2 characters: median %.2f ms, max %.2f ms (goal <= 8 / 16 ms); "
                "the field cleared: median %.2f ms, max %.2f ms; "
                "sqlite3 LIKE '%%..%%' on name or singer: median %.1f ms\n",
                chinese.median, chinese.max, chinese.clearedMedian, chinese.clearedMax, median(likes));
    std::printf(" ");
    chinese.slowest.print();
    player.reset();
    return 0;
}
