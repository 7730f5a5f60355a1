// 点歌 through the real main window with a library of 100,000 generated songs: how long
// the window takes to come up and build its playlist beside an empty library, and what
// a keystroke in the search field costs (the query, the results list and its painting),
// beside the sqlite3 command answering a Han substring with LIKE on the same library.
//   bench_search_window [entries]     (default 100000)
#include "bench/GeneratedSongs.h"
#include "bench/Median.h"
#include "platform/Library.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/TestSupport.h"
#include "ui/SongFinder.h"
#include "ui/Windows.h"
#include "ui/main.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QProcess>
#include <QTest>

#include <cstdio>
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

struct StartUp {
    double shown;    // windows made, the main window shown and exposed
    double playlist; // then the first activation's LoadPlaylist
};

StartUp startUp(std::unique_ptr<ShownPlayer> &player)
{
    QElapsedTimer timer;
    timer.start();
    player = std::make_unique<ShownPlayer>();
    const double shown = timer.nsecsElapsed() / 1e6;
    timer.start();
    Windows::library()->LoadPlaylist();
    QCoreApplication::processEvents();
    return {shown, timer.nsecsElapsed() / 1e6};
}

struct Keystrokes {
    double median;
    double max;
};

// Each query typed a character at a time; the time of each keystroke until the list is
// painted.
Keystrokes type(const QStringList &queries)
{
    QLineEdit *field = control<QLineEdit>(mainform, "search");
    // As a singer types: the field has the focus, so the playlist is out already.
    mainform->activateWindow();
    field->setFocus(Qt::ShortcutFocusReason);
    QTest::qWait(0);
    std::vector<double> times;
    for (const QString &query : queries) {
        for (int length = 1; length <= query.size(); ++length) {
            QElapsedTimer timer;
            timer.start();
            field->setText(query.left(length));
            QCoreApplication::processEvents();
            times.push_back(timer.nsecsElapsed() / 1e6);
        }
        field->clear();
        QCoreApplication::processEvents();
    }
    return {median(times), *std::max_element(times.begin(), times.end())};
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
    QApplication app(argc, argv);
    const int count = argc > 1 ? std::atoi(argv[1]) : 100000;

    std::unique_ptr<ShownPlayer> player;
    StartUp emptyStart{}, fullStart{};
    // The first start pays what every later one finds ready (fonts, styles, plug-ins).
    for (int run = 0; run < 2; ++run) {
        TestEnvironment empty;
        emptyStart = startUp(player);
        player.reset();
    }
    TestEnvironment env;
    fillLibrary(count);
    fullStart = startUp(player);
    QElapsedTimer indexTimer;
    indexTimer.start();
    SongFinder *finder = part<SongFinder>(mainform, "finder");
    if (!QTest::qWaitFor([finder] { return finder->isReady(); }, 60000)) {
        std::printf("the index did not come\n");
        return 1;
    }
    const double indexReady = indexTimer.nsecsElapsed() / 1e6;

    std::printf("entries %d\n", count);
    std::printf("main window shown: empty library %.1f ms, %d songs %.1f ms, ratio %.2f (goal <= 1.2)\n",
                emptyStart.shown, count, fullStart.shown, fullStart.shown / emptyStart.shown);
    std::printf("then the playlist built: empty %.1f ms, %d songs %.1f ms\n", emptyStart.playlist, count,
                fullStart.playlist);
    std::printf("index ready %.1f ms after that, off the GUI thread\n", indexReady);

    std::mt19937 random(11);
    const QString initials = QStringLiteral("ydlwbxzcshqjgmtnkpfa");
    QStringList initialQueries;
    for (int q = 0; q < 30; ++q) {
        QString query;
        for (int l = 0; l < 6; ++l)
            query += initials[int(random() % unsigned(initials.size()))];
        initialQueries << query;
    }
    const Keystrokes latin = type(initialQueries);
    std::printf("keystroke, initials of 1 to 6 letters: median %.2f ms, max %.2f ms (goal <= 8 / 16 ms)\n",
                latin.median, latin.max);
    const QStringList han{"月亮", "朋友", "长城", "重来", "爱情", "想念", "故乡", "春秋", "风雨", "离别"};
    const Keystrokes chinese = type(han);
    const QString file = env.dataHome() + "/vanto/player/play.db";
    std::vector<double> likes;
    for (const QString &query : han)
        likes.push_back(sqliteLikeMs(file, query));
    std::printf("keystroke, Han of 1 and 2 characters: median %.2f ms, max %.2f ms (goal <= 8 / 16 ms); "
                "sqlite3 LIKE '%%..%%' on name or singer: median %.1f ms\n",
                chinese.median, chinese.max, median(likes));
    player.reset();
    return 0;
}
