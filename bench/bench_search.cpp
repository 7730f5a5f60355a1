// Song search figures over 100,000 generated entries whose titles and singers are
// drawn from common Han characters (polyphones among them) and English words: the
// index build, one query for 1- to 6-letter initials and for 2-character Han
// substrings (median and max), and the memory the index holds.
//   bench_search [entries]     (default 100000)
#include "core/SongSearch.h"
#include "bench/Median.h"

#include <QElapsedTimer>
#include <QFile>

#include <cstdio>
#include <random>

namespace {

// Frequent characters of song titles and names, with many polyphones.
const QString TitleCharacters = QStringLiteral(
    "的一是了我不人在他有这个上们来到时大地为子中你说生国年着就那和要她出也得里后自以会"
    "家可下而过天去能对小多然于心学么之都好看起发当没成只如事把还用第样道想作种开美总从"
    "无情己面最女但现前些所同日手又行意动方期它头经长儿回位分爱老因很给名法间斯知世什两"
    "次使身者被高已亲其进此话常与活正感见明问力理尔点文几定本公特做外孩相西果走将月十实"
    "向声车全信重三机工物气每并别真打太新比才便夫再书部水像眼等体却加电主界门利海受听表"
    "德少克代员许稜先口由死安写性马光白或住难望教命花结乐色朝藏曾单解似强调重长城朝阳春"
    "秋夜雨风雪云梦泪歌唱恋伤忘别离想念故乡远方路等待温柔");
const QString SingerCharacters = QStringLiteral(
    "张王李赵刘陈杨黄周吴徐孙胡朱高林何郭马罗梁宋郑谢韩唐冯于董萧程曾彭潘袁蔡蒋余杜叶"
    "学友德华丽君慧敏惠妹杰伦信哲宗盛轶可千嬅若英燕姿奕迅志炫菲菲");
const QStringList EnglishWords{
    "love", "story", "yesterday", "once", "more", "my", "heart", "will", "go", "on",
    "beyond", "forever", "tonight", "dream", "rain", "sunshine", "baby", "girl", "time", "home"};
const QStringList Languages{"国语", "粤语", "英语", "其它"};

QList<SearchableSong> generatedSongs(int count)
{
    std::mt19937 random(20240611);
    const auto pick = [&](int size) { return int(random() % unsigned(size)); };
    QList<SearchableSong> songs;
    songs.reserve(count);
    for (int i = 0; i < count; ++i) {
        QString title;
        QString language = Languages[pick(2)];
        if (pick(7) == 0) {
            for (int words = 1 + pick(3); words > 0; --words)
                title += EnglishWords[pick(int(EnglishWords.size()))] + ' ';
            title.chop(1);
            language = Languages[2];
        } else {
            for (int length = 2 + pick(7); length > 0; --length)
                title += TitleCharacters[pick(int(TitleCharacters.size()))];
        }
        QString singer = QStringLiteral("未知");
        if (pick(10) != 0) {
            singer.clear();
            for (int length = 2 + pick(2); length > 0; --length)
                singer += SingerCharacters[pick(int(SingerCharacters.size()))];
        }
        songs.append({QStringLiteral("%1-%2.mpg").arg(i + 1, 5, 10, QLatin1Char('0')).arg(title),
                      singer, language});
    }
    return songs;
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

} // namespace

int main(int argc, char **argv)
{
    const int count = argc > 1 ? std::atoi(argv[1]) : 100000;
    const QList<SearchableSong> songs = generatedSongs(count);

    const long before = residentKb();
    SongSearch search;
    search.build(songs);
    const long after = residentKb();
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
    const QString initials = QStringLiteral("ydlwbxzcshqjgmtnkpfa");
    for (int letters = 1; letters <= 6; ++letters) {
        QStringList queries;
        for (int q = 0; q < 40; ++q) {
            QString query;
            for (int l = 0; l < letters; ++l)
                query += initials[int(random() % unsigned(initials.size()))];
            queries << query;
        }
        const Figures f = timeQueries(search, queries);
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
    const Figures full = timeQueries(search, {"yueliang", "zhangcheng", "aiqing", "love story", "语:粤 xl"});
    std::printf("full pinyin / words: median %.2f ms, max %.2f ms\n", full.median, full.max);
    return 0;
}
