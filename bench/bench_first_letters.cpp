// The first two keystrokes of a query over a million generated songs, each pair typed again
// and again: the keystrokes the window's slowest are made of, in a run short enough to
// interleave with another tree's on the same cores (bench/README.md, fifth round).
//   bench_first_letters [two letters,...] [times]     (default da,dy,ys,xb,zh 10)
#include "bench/GeneratedSongs.h"
#include "core/SongSearch.h"
#include "engine/MediaHeap.h"

#include <QElapsedTimer>

#include <cstdio>
#include <cstdlib>

int main(int argc, char **argv)
{
    MediaHeap::keepSmall(); // as the program's process is set up
    const QStringList pairs = QString(argc > 1 ? argv[1] : "da,dy,ys,xb,zh").split(',');
    const int times = argc > 2 ? std::atoi(argv[2]) : 10;
    SongSearch search;
    search.build(generatedSongs(1000000));
    // The first search after the build is not counted: it took 90 to 140 ms here, against
    // some 10 later, and is not what the window's keystrokes pay (its index is searched
    // first long after it is built).
    search.find(QStringLiteral("a"));
    double firstTotal = 0;
    double secondTotal = 0;
    for (const QString &pair : pairs) {
        double first = 0;
        double second = 0;
        qsizetype firstHits = 0;
        qsizetype secondHits = 0;
        for (int time = 0; time < times; ++time) {
            QElapsedTimer timer;
            timer.start();
            // The first letter's answer is held while the second is found, as the window holds it.
            const SongSearch::Answer typed{pair.left(1), search.find(pair.left(1))};
            first += timer.nsecsElapsed() / 1e6;
            timer.restart();
            const QList<int> narrowed = search.find(pair, &typed);
            second += timer.nsecsElapsed() / 1e6;
            firstHits = typed.found.size();
            secondHits = narrowed.size();
        }
        std::printf("%s: 1st letter %.2f ms (%lld found), 2nd %.2f ms (%lld found)\n", qPrintable(pair),
                    first / times, static_cast<long long>(firstHits), second / times,
                    static_cast<long long>(secondHits));
        firstTotal += first / times;
        secondTotal += second / times;
    }
    std::printf("mean: 1st letter %.2f ms, 2nd %.2f ms\n", firstTotal / pairs.size(), secondTotal / pairs.size());
    return 0;
}
