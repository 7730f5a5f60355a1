// Song search figures over 100,000 generated entries whose titles and singers are
// drawn from common Han characters (polyphones among them) and English words: the
// index build, one query for 1- to 6-letter initials and for 2-character Han
// substrings and their first characters (median and max), the window's queries typed a
// character at a time (each keystroke narrowing the last answer), and the memory the index holds.
//   bench_search [entries]     (default 100000)
#include "bench/GeneratedSongs.h"
#include "bench/Median.h"
#include "bench/SlowestKeystrokes.h"
#include "core/SongSearch.h"
#include "engine/MediaHeap.h"
#include "tests/support/PlayerProcess.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>

#include <algorithm>
#include <cstdio>
#include <random>

namespace {

struct Figures {
    double median;
    double max;
    double hits;
};

Figures timeQueries(const SongSearch &search, const QStringList &queries)
{
    std::vector<double> times;
    double hits = 0;
    for (const QString &query : queries) {
        QElapsedTimer timer;
        timer.start();
        hits += double(search.find(query).size());
        times.push_back(timer.nsecsElapsed() / 1e6);
    }
    return {median(times), *std::max_element(times.begin(), times.end()), hits / double(queries.size())};
}

// Each query typed a character at a time as the search field does it: each keystroke
// given the answer to the one before. Per number of characters typed: median and max.
std::vector<Figures> timeTyping(const SongSearch &search, const QStringList &queries,
                                SlowestKeystrokes &slowest)
{
    std::vector<std::vector<double>> times;
    std::vector<double> hits;
    for (const QString &query : queries) {
        SongSearch::Answer answer;
        for (int length = 1; length <= query.size(); ++length) {
            const QString typed = query.left(length);
            QElapsedTimer timer;
            timer.start();
            answer = {typed, search.find(typed, answer.query.isEmpty() ? nullptr : &answer)};
            if (times.size() < size_t(length)) {
                times.resize(size_t(length));
                hits.resize(size_t(length));
            }
            times[size_t(length - 1)].push_back(timer.nsecsElapsed() / 1e6);
            slowest.add(times[size_t(length - 1)].back(), typed);
            hits[size_t(length - 1)] += double(answer.found.size());
        }
    }
    std::vector<Figures> figures;
    for (size_t at = 0; at < times.size(); ++at)
        figures.push_back({median(times[at]), *std::max_element(times[at].begin(), times[at].end()),
                           hits[at] / double(times[at].size())});
    return figures;
}

void printTyping(const char *what, const SongSearch &search, const QStringList &queries)
{
    SlowestKeystrokes slowest;
    const std::vector<Figures> figures = timeTyping(search, queries, slowest);
    std::printf("%s, typed on:", what);
    for (size_t at = 0; at < figures.size(); ++at)
        std::printf(" %zu: %.2f / %.2f ms (%.0f hits)", at + 1, figures[at].median, figures[at].max, figures[at].hits);
    std::printf(";");
    slowest.print();
}

} // namespace

int main(int argc, char **argv)
{
    MediaHeap::keepSmall(); // as the program's process is set up
    const int count = argc > 1 ? std::atoi(argv[1]) : 100000;
    const QList<SearchableSong> songs = generatedSongs(count);

    const long before = procStatusNumber(QCoreApplication::applicationPid(), "VmRSS");
    SongSearch search;
    search.build(songs);
    const long after = procStatusNumber(QCoreApplication::applicationPid(), "VmRSS");
    std::vector<double> builds;
    for (int run = 0; run < 5; ++run) {
        SongSearch again;
        QElapsedTimer timer;
        timer.start();
        again.build(songs);
        builds.push_back(timer.nsecsElapsed() / 1e6);
    }
    std::printf("entries %d\nindex build: median %.1f ms (goal <= 150 ms)\n", count, median(builds));
    std::printf("index memory: %.1f MB resident (goal <= 40 MB)\n", double(after - before) / 1024.0);

    std::mt19937 random(7);
    for (int letters = 1; letters <= 6; ++letters) {
        const Figures f = timeQueries(search, initialsQueries(random, 40, letters));
        std::printf("%d-letter initials: median %.2f ms, max %.2f ms, %.0f hits on average\n",
                    letters, f.median, f.max, f.hits);
    }
    QStringList han;
    for (int q = 0; q < 40; ++q) {
        const int at = int(random() % unsigned(TitleCharacters.size() - 1));
        han << TitleCharacters.mid(at, 2);
    }
    const Figures f = timeQueries(search, han);
    std::printf("2-character Han: median %.2f ms, max %.2f ms, %.0f hits on average (goal <= 8 ms median)\n",
                f.median, f.max, f.hits);
    // The first keystroke of those words: one character, looked for over the whole library.
    QStringList firstCharacters;
    for (const QString &word : std::as_const(han))
        firstCharacters << word.left(1);
    const Figures first = timeQueries(search, firstCharacters);
    std::printf("1-character Han: median %.2f ms, max %.2f ms, %.0f hits on average\n", first.median, first.max,
                first.hits);
    // The window's keystrokes: its 30 queries of 6 initials and 10 Han words.
    printTyping("the window's initials (median / max)", search, windowInitialsQueries());
    printTyping("the window's Han words (median / max)", search, WindowHanWords);
    const Figures full = timeQueries(search, {"yueliang", "zhangcheng", "aiqing", "love story", "语:粤 xl"});
    std::printf("full pinyin / words: median %.2f ms, max %.2f ms\n", full.median, full.max);
    return 0;
}
