#pragma once

// Songs for the search benchmarks: titles and singers drawn from common Han characters
// (polyphones among them) and English words, the same every run.
#include "core/SongSearch.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <random>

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

inline QList<SearchableSong> generatedSongs(int count)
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

// The letters typed as initials, those Mandarin syllables most often begin with.
const QString TypedInitials = QStringLiteral("ydlwbxzcshqjgmtnkpfa");

// `count` queries of `letters` initials each, drawn from `random`.
inline QStringList initialsQueries(std::mt19937 &random, int count, int letters)
{
    QStringList queries;
    for (int q = 0; q < count; ++q) {
        QString query;
        for (int l = 0; l < letters; ++l)
            query += TypedInitials[int(random() % unsigned(TypedInitials.size()))];
        queries << query;
    }
    return queries;
}

// What bench_search_window types into the window, and bench_search types at its index
// alone: 30 queries of 6 initials, and 10 Han words.
inline QStringList windowInitialsQueries()
{
    std::mt19937 random(11);
    return initialsQueries(random, 30, 6);
}
const QStringList WindowHanWords{"月亮", "朋友", "长城", "重来", "爱情", "想念", "故乡", "春秋", "风雨", "离别"};
