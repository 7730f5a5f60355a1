// How often a singer's typing finds the song first: real song titles (ranking/titles.tsv:
// title, singer, the title's pinyin from a reference library), each looked up by its
// pinyin initials and by its full pinyin. A song counts as found first when the first
// result has its title (covers of one title cannot be told apart by what is typed).
// Latin words and digits of a title are typed as they are written.
//   bench_ranking [titles.tsv] [misses to list]
#include "core/SongSearch.h"

#include <QCoreApplication>
#include <QFile>
#include <QRegularExpression>
#include <QStringList>

#include <cstdio>

namespace {

struct Song {
    QString title;
    QString singer;
    QStringList words; // the reference pinyin, one word a syllable (or Latin word, number)
};

QList<Song> readSongs(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        std::fprintf(stderr, "cannot read %s\n", qPrintable(path));
        std::exit(1);
    }
    QList<Song> songs;
    while (!file.atEnd()) {
        const QStringList fields = QString::fromUtf8(file.readLine()).trimmed().split('\t');
        if (fields.size() == 3)
            songs.append({fields[0], fields[1], fields[2].split(' ', Qt::SkipEmptyParts)});
    }
    return songs;
}

// Syllables by their first letter; a Latin word or a number of the title as written.
QString initialsOf(const Song &song)
{
    const QString plain = song.title.toLower();
    QString typed;
    for (const QString &word : song.words)
        typed += plain.contains(word) ? word : word.left(1);
    return typed;
}

struct Rate {
    int first = 0;
    int found = 0;
    QStringList misses;
};

void measure(const SongSearch &search, const QList<Song> &songs, const QList<SearchableSong> &entries,
             const std::function<QString(const Song &)> &typed, Rate &rate)
{
    const auto titleOf = [&](int entry) { return entries[entry].name.section('-', 1).section('.', 0, -2); };
    for (const Song &song : songs) {
        const QString query = typed(song);
        const QList<int> found = search.find(query);
        const bool any = std::any_of(found.begin(), found.end(), [&](int e) { return titleOf(e) == song.title; });
        rate.found += any;
        if (!found.isEmpty() && titleOf(found.first()) == song.title)
            ++rate.first;
        else
            rate.misses << QStringLiteral("%1 %2 → %3").arg(query, song.title,
                                                           found.isEmpty() ? QStringLiteral("(nothing)") : titleOf(found.first()));
    }
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QString path = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(VANTO_RANKING_TITLES);
    const int listed = argc > 2 ? std::atoi(argv[2]) : 15;
    const QList<Song> songs = readSongs(path);
    // Item numbers no title's digits run into.
    QList<SearchableSong> entries;
    for (const Song &song : songs)
        entries.append({QStringLiteral("%1-%2.mpg").arg(90001 + entries.size()).arg(song.title),
                        song.singer, QStringLiteral("国语")});
    SongSearch search;
    search.build(entries);

    Rate initials, full;
    measure(search, songs, entries, initialsOf, initials);
    measure(search, songs, entries, [](const Song &song) { return song.words.join(QString()); }, full);
    const double n = double(songs.size());
    std::printf("%lld songs\n", qlonglong(songs.size()));
    std::printf("initials:    first %.1f %% (%d), found at all %.1f %%\n", 100 * initials.first / n, initials.first,
                100 * initials.found / n);
    std::printf("full pinyin: first %.1f %% (%d), found at all %.1f %%\n", 100 * full.first / n, full.first,
                100 * full.found / n);
    for (const auto &[name, rate] : {std::pair{"initials", &initials}, std::pair{"full pinyin", &full}}) {
        std::printf("first misses, %s:\n", name);
        for (const QString &miss : rate->misses.first(qMin(listed, rate->misses.size())))
            std::printf("  %s\n", qPrintable(miss));
    }
    return 0;
}
