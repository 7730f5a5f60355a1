/*
 * Asks a song index for titles, singers, item numbers and languages, typed as Han characters,
 * pinyin or initials, and checks which songs come back and in what order. Each slot builds its own
 * index from the one shared, unchanging library(), and an index answers with entry numbers, which
 * are positions in that list; titleOf turns them back into titles. The later slots compare two
 * ways to one answer: built in pieces against built at once, edited against built afresh, and
 * narrowed from an earlier answer against searched from scratch.
 */
#include "core/SongSearch.h"

#include <QTest>

#include <array>
#include <functional>

namespace {

// A small song book as a karaoke room has it; titles are unique so rows can name them.
const QList<SearchableSong> &library()
{
    // Positions here are entry numbers, and slots below use some of them literally (3, 4, 10 and
    // 11). Order also decides between equal matches. Add new songs at the end, and check that they
    // don't slip into rows that list their whole answer.
    static const QList<SearchableSong> songs{
        {"00123-月亮代表我的心.mpg", "邓丽君", "国语"},
        {"01230-甜蜜蜜.mpg", "邓丽君", "国语"},
        {"00456-长城长.mpg", "董文华", "国语"},
        {"00457-曾经的你.mpg", "许巍", "国语"},
        {"00458-狮子座.mpg", "曾轶可", "国语"},
        {"00459-重头再来.mpg", "刘欢", "国语"},
        {"00460-朝花夕拾.mpg", "杨千嬅", "粤语"},
        {"00461-青藏高原.mpg", "李娜", "国语"},
        {"00462-快乐崇拜.mpg", "潘玮柏", "国语"},
        {"00463-音乐之声.mpg", "未知", "其它"},
        {"00464-单身情歌.mpg", "林志炫", "国语"},
        {"00465-解脱.mpg", "张惠妹", "国语"},
        {"00466-了不起.mpg", "未知", "国语"},
        {"00467-慢慢地.mpg", "未知", "国语"},
        {"00468-似曾相识.mpg", "未知", "国语"},
        {"00469-倔强.mpg", "五月天", "国语"},
        {"00470-我爱的人.mpg", "未知", "国语"},
        {"00471-爱如潮水.mpg", "张信哲", "国语"},
        {"00472-偶然.mpg", "未知", "国语"},
        {"00473-感恩的心.mpg", "欧阳菲菲", "国语"},
        {"00474-白天鹅.mpg", "未知", "其它"},
        {"00475-女人花.mpg", "梅艳芳", "粤语"},
        {"00476-绿光.mpg", "孙燕姿", "国语"},
        {"00477-後來的我們.mpg", "五月天", "国语"},
        {"00478-后来.mpg", "刘若英", "国语"},
        {"00479-2002年的第一场雪.mpg", "刀郎", "国语"},
        {"00480-Yesterday Once More.mpg", "Carpenters", "英语"},
        {"00481-海阔天空.mpg", "Beyond", "粤语"},
        {"00482-K歌之王.mpg", "陈奕迅", "粤语"},
        {"00483-吻别.mpg", "张学友", "国语"},
        {"00484-一路上有你.mpg", "张学友", "国语"},
        {"00485-明天会更好.mpg", "未知", "国语"},
        {"00486-天黑.mpg", "阿杜", "国语"},
        {"00487-爱的代价.mpg", "李宗盛", "国语"},
        {"00488-Love Story.dat", "Taylor Swift", "英语"},
        {"00489-西海情歌.mpg", "刀郎", "国语"},
        // 困 kun before 哭 ku in table order: "kusha" names 哭砂 wholly, 困砂 only by a prefix.
        {"00490-困砂.mpg", "未知", "国语"},
        {"00491-哭砂.mpg", "黄莺莺", "国语"},
        // 杰伦 inside a singer's name, and inside a title.
        {"00492-晴天.mpg", "周杰伦", "国语"},
        {"00493-我的杰伦.mpg", "未知", "国语"},
        // 听 once read yin, 角 lu: readings only an old dictionary gives.
        {"00494-听海.mpg", "张惠妹", "国语"},
        {"00495-角落之歌.mpg", "未知", "国语"},
        {"00496-烟花.mpg", "未知", "国语"},
        {"00497-鹿港小镇.mpg", "罗大佑", "国语"},
        // Covers of 甜蜜蜜 (entry 1), after 天黑 in table order.
        {"00498-甜蜜蜜.mpg", "黎明", "国语"},
        {"00499-甜蜜蜜.MPG", "未知", "国语"},
    };
    return songs;
}

// How often each song was sung, by "title/singer".
using Times = QHash<QString, int>;

// Takes what stands between the first dash and the last dot: "00480-Yesterday Once More.mpg" gives
// "Yesterday Once More". A name without a dot would give an empty title.
QString titleOf(int entry)
{
    const QString &name = library()[entry].name;
    return name.mid(name.indexOf('-') + 1).section('.', 0, -2);
}

} // namespace

class TestSongSearch : public QObject {
    Q_OBJECT
private slots:
    void find_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QStringList>("found");  // must come in this order (others may follow)
        QTest::addColumn<QStringList>("absent");
        // When true, found is the whole answer in exact order, and an empty found means that
        // nothing may match.
        QTest::addColumn<bool>("onlyThese");

        // Most rows need only a query and the titles to find. A row with onlyThese has no use for
        // absent, because find() returns before looking at it.
        const auto row = [](const char *name, const QString &query, const QStringList &found,
                            const QStringList &absent = {}, bool onlyThese = false) {
            QTest::newRow(name) << query << found << absent << onlyThese;
        };
        row("initials", "yldbwdx", {"月亮代表我的心"}, {}, true);
        row("initials prefix", "YLDB", {"月亮代表我的心"});
        row("initials inside", "dbwd", {"月亮代表我的心"});
        row("full pinyin", "yueliang", {"月亮代表我的心"});
        row("spaced pinyin", "yue liang dai biao", {"月亮代表我的心"});
        // Leading zeros need not be typed: 00123 is 123 itself, while 01230 only begins with it
        // and so comes second.
        row("item number then its prefix", "123", {"月亮代表我的心", "甜蜜蜜"});
        // 长 reads chang or zhang, and either must find the title: ccc here, zcz below. A letter
        // that fits neither reading, as in xcc, must not.
        row("长 as chang", "ccc", {"长城长"});
        row("长 as zhang", "zcz", {"长城长"});
        row("长 full pinyin", "zhangchengzhang", {"长城长"});
        row("no such reading", "xcc", {}, {"长城长"});
        row("曾 zeng in a singer", "zyk", {"狮子座"});
        row("曾 ceng", "cjdn", {"曾经的你"});
        row("重 chong", "ctzl", {"重头再来"});
        row("朝 zhao", "zhaohuaxishi", {"朝花夕拾"});
        row("藏 zang", "qzgy", {"青藏高原"});
        row("乐 le", "klcb", {"快乐崇拜"});
        row("乐 yue", "yinyue", {"音乐之声"});
        row("单 dan", "dsqg", {"单身情歌"});
        row("解 jie", "jietuo", {"解脱"});
        row("了 liao", "liaobuqi", {"了不起"});
        row("地 de", "mmd", {"慢慢地"});
        row("似 si", "sicengxiangshi", {"似曾相识"});
        row("强 jiang", "juejiang", {"倔强"});
        row("爱 vowel initial", "arcs", {"爱如潮水"});
        row("偶 vowel initial", "ouran", {"偶然"});
        row("恩 vowel initial", "gedx", {"感恩的心"});
        // One query mixes an initial (b), a whole syllable (tian) and a syllable after a space
        // (e).
        row("鹅 vowel initial", "btian e", {"白天鹅"});
        // The ü of 女 and 绿 can be typed as v or as u.
        row("女 as nv", "nvrenhua", {"女人花"});
        row("女 as nu", "nurenhua", {"女人花"});
        row("女 initials", "nrh", {"女人花"});
        row("绿 as lv", "lvguang", {"绿光"});
        row("绿 as lu", "luguang", {"绿光"});
        row("simplified finds traditional", "后来", {"后来", "後來的我們"});
        row("traditional finds simplified", "後來", {"后来", "後來的我們"});
        // Both titles begin with hou lai, and 後來的我們 stands earlier in the table. 后来 still leads
        // because the query covers all of it.
        row("whole title before title start", "hl", {"后来", "後來的我們"});
        row("digits in a title", "2002", {"2002年的第一场雪"});
        row("digits and initials", "2002nddycx", {"2002年的第一场雪"});
        row("initials after digits", "nddycx", {"2002年的第一场雪"});
        row("English title", "yesterday ONCE", {"Yesterday Once More"}, {}, true);
        row("English words joined", "lovestory", {"Love Story"});
        row("English singer", "beyond", {"海阔天空"});
        row("mixed title initials", "kgzw", {"K歌之王"});
        row("mixed title characters", "k歌", {"K歌之王"});
        row("full-width letters", "ＫＧＺＷ", {"K歌之王"});
        row("singer initials", "zxy", {"吻别", "一路上有你"});
        // Words may match in different places: zxy is the singer 张学友, wb the title 吻别. His other
        // song lacks wb and drops out.
        row("all words must match", "zxy wb", {"吻别"}, {}, true);
        // Table order would be the reverse: 我爱的人, 天黑, 爱的代价. Where the match sits decides first:
        // the start of a title, then a singer (阿杜), then the inside of a title.
        row("start, singer, then anywhere", "ad", {"爱的代价", "天黑", "我爱的人"});
        // 未知 stands in the singer column of these songs, but its pinyin must not bring them up.
        row("未知 never matches", "weizhi", {}, {"明天会更好", "音乐之声"});
        row("whole syllables before prefixes", "kusha", {"哭砂", "困砂"});
        // Both titles have the initials k and s, so nothing but table order separates them. The
        // same holds for kush below, whose last syllable is unfinished.
        row("initials alike keep table order", "ks", {"困砂", "哭砂"});
        row("a half-typed last syllable alike", "kush", {"困砂", "哭砂"});
        // 听海 comes earlier in the table but matches only by reading 听 as yin, so 烟花 goes first.
        row("a common reading before a historical one", "yh", {"烟花", "听海"});
        // 角落之歌 stands before 鹿港小镇 in the table, yet comes last because 角 is lu only in its
        // historical reading.
        row("whole common readings, then historical ones", "lu", {"绿光", "鹿港小镇", "角落之歌"});
        row("a historical reading still finds", "yinhai", {"听海"});
        // Han and pinyin rank these two in opposite ways, so the rule for one script must not be
        // applied to the other.
        row("Han: inside a title before a singer", "杰伦", {"我的杰伦", "晴天"});
        row("pinyin: a singer before inside a title", "jl", {"晴天", "我的杰伦"});
        row("language and initials", "语:粤 kgzw", {"K歌之王"}, {}, true);
        // The traditional 語 and the full-width colon also introduce a language. K歌之王 is 粤语, so
        // asking for 国 leaves nothing.
        row("other language excluded", "語：国 kgzw", {}, {}, true);
        row("language alone", "语:英", {"Yesterday Once More", "Love Story"}, {}, true);
        row("punctuation ignored", "月亮，代表!", {"月亮代表我的心"});
        row("mixed scripts", "月l", {"月亮代表我的心"});
        // Punctuation is dropped, and a query with nothing left finds nothing, not the whole book.
        row("only punctuation", "，。！？!! ...", {}, {}, true);
        row("emoji", "😀🎤", {}, {}, true);
        // A lone high surrogate before the letters and a lone low one after them must not spoil
        // the match.
        row("unpaired surrogate", QString(QChar(0xD800)) + "yldb" + QChar(0xDC00), {"月亮代表我的心"});
        row("200 characters", QString(200, QChar(u'啊')), {}, {}, true);
        row("200 letters", QString(200, 'a'), {}, {}, true);
    }
    void find()
    {
        QFETCH(QString, query);
        QFETCH(QStringList, found);
        QFETCH(QStringList, absent);
        QFETCH(bool, onlyThese);

        SongSearch search;
        search.build(library());
        QCOMPARE(search.size(), library().size());
        QStringList titles;
        for (const int entry : search.find(query))
            titles << titleOf(entry);
        if (onlyThese) {
            QCOMPARE(titles, found);
            return;
        }
        // indexOf gives -1 for a missing title, which is not above the starting -1 either, so the
        // one check catches titles missing and titles out of order.
        qsizetype last = -1;
        for (const QString &title : found) {
            const qsizetype at = titles.indexOf(title);
            QVERIFY2(at > last, qPrintable(title + " not in order in " + titles.join(',')));
            last = at;
        }
        for (const QString &title : absent)
            QVERIFY2(!titles.contains(title), qPrintable(title + " found in " + titles.join(',')));
    }

    // How often the room sang each song, by "title/singer"; the first results, by the same.
    void sungMostFirst_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<Times>("times");
        QTest::addColumn<QStringList>("first");
        const Times never;
        QTest::newRow("no history: table order")
            << "tmm" << never << QStringList{"甜蜜蜜/邓丽君", "甜蜜蜜/黎明", "甜蜜蜜/未知"};
        QTest::newRow("the cover sung most first")
            << "tmm" << Times{{"甜蜜蜜/黎明", 3}, {"甜蜜蜜/邓丽君", 1}}
            << QStringList{"甜蜜蜜/黎明", "甜蜜蜜/邓丽君", "甜蜜蜜/未知"};
        QTest::newRow("once beats never") << "tianmimi" << Times{{"甜蜜蜜/未知", 1}}
                                          << QStringList{"甜蜜蜜/未知", "甜蜜蜜/邓丽君", "甜蜜蜜/黎明"};
        // Times sung reorder only songs of one title, within the places these already hold. 甜蜜蜜
        // holds places 1, 3 and 4, so 黎明 moves to place 1, while 天黑 stays second despite its 9.
        QTest::newRow("another title keeps its place")
            << "tian" << Times{{"甜蜜蜜/黎明", 3}, {"天黑/阿杜", 9}}
            << QStringList{"甜蜜蜜/黎明", "天黑/阿杜", "甜蜜蜜/邓丽君", "甜蜜蜜/未知"};
        QTest::newRow("a better match stays first")
            << "tmm lm" << Times{{"甜蜜蜜/邓丽君", 5}} << QStringList{"甜蜜蜜/黎明"};
    }
    void sungMostFirst()
    {
        QFETCH(QString, query);
        QFETCH(Times, times);
        QFETCH(QStringList, first);
        SongSearch search;
        search.build(library());
        const auto songOf = [](int entry) { return titleOf(entry) + '/' + library()[entry].singer; };
        // The index takes counts by entry number, so the row's "title/singer" keys are translated
        // here. Songs never sung are left out, not entered as 0.
        SongSearch::TimesSung sung;
        for (int entry = 0; entry < library().size(); ++entry)
            if (times.contains(songOf(entry)))
                sung.insert(entry, times.value(songOf(entry)));
        const QList<int> found = search.find(query, nullptr, &sung);
        QStringList songs;
        // first() must not be asked for more than there is. With qMin a short answer fails in the
        // comparison below instead.
        for (const int entry : found.first(qMin(found.size(), first.size())))
            songs << songOf(entry);
        QCOMPARE(songs, first);
        // Typed on from its first letter, the query finds the same.
        SongSearch::Answer answer;
        // The search on the right runs before the assignment, so it still sees the answer to the
        // query one character shorter.
        for (qsizetype typed = 1; typed <= query.size(); ++typed)
            answer = {query.left(typed), search.find(query.left(typed), &answer, &sung)};
        QCOMPARE(answer.found, found);
    }

    // Built in pieces, the index answers as one built at once.
    void buildInPieces()
    {
        SongSearch whole, pieces;
        whole.build(library());
        pieces.append(library(), 0, 10);
        // The index can be asked between pieces. Entry 4 is 狮子座, sung by 曾轶可.
        QCOMPARE(pieces.find("zyk"), QList<int>{4});
        // The end of a range is not part of it: the first piece held entries 0 to 9, so this one
        // starts at 10.
        pieces.append(library(), 10, library().size());
        for (const QString query : {"hl", "zxy", "123", "后来", "语:粤"})
            QCOMPARE(pieces.find(query), whole.find(query));
        // Each entry keeps its own singer, as given, across the pieces.
        for (int entry = 0; entry < library().size(); ++entry)
            QCOMPARE(pieces.singerOf(entry), library()[entry].singer.trimmed());
        // One past the last entry and -1 give an empty singer.
        QCOMPARE(pieces.singerOf(int(library().size())), QString());
        QCOMPARE(pieces.singerOf(-1), QString());
    }

    // A one-character query finds what an index built afresh finds, also after an entry
    // removed (its characters left behind), one added at the end and one replaced in
    // the middle (its characters then out of entry order).
    void oneCharacterAcrossEdits_data()
    {
        QTest::addColumn<QString>("query");
        QTest::newRow("title and singer") << "张";
        QTest::newRow("simplified and traditional") << "后";
        QTest::newRow("traditional typed") << "後";
        QTest::newRow("many titles") << "爱";
        QTest::newRow("title start and whole title") << "心";
        QTest::newRow("a Latin letter") << "k";
    }
    void oneCharacterAcrossEdits()
    {
        QFETCH(QString, query);
        // A copy that takes the same edits as the index, so that a fresh index can be built from
        // it.
        QList<SearchableSong> songs = library();
        SongSearch search;
        search.build(songs);
        const SearchableSong added{"00500-心爱的张.mpg", "後街男孩", "国语"};
        const SearchableSong replaced{"00501-后来张心.mpg", "张爱", "国语"};
        // Each edit changes index and list alike. In the second, the index goes first:
        // songs.size() is the end position only until the list has grown. Removing entry 11 moves
        // the later ones down by one but leaves entry 3 in place for the last edit.
        const std::array<std::function<void()>, 3> edits{
            [&] { search.removeAt(11); songs.removeAt(11); },
            [&] { search.insertAt(songs.size(), added); songs.append(added); },
            [&] { search.replaceAt(3, replaced); songs[3] = replaced; },
        };
        // The edits add up: the third comparison is made on an index that was removed from, added
        // to and replaced in.
        for (const auto &edit : edits) {
            edit();
            SongSearch fresh;
            fresh.build(songs);
            QCOMPARE(search.find(query), fresh.find(query));
            // Two empty answers would agree without proving anything.
            QVERIFY(!fresh.find(query).isEmpty());
        }
    }

    // Typed a character at a time, each search starting from the last one's answer
    // finds what a search from scratch finds, also where a keystroke widens the query.
    void typedOnFindsWhatAFreshSearchFinds_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::newRow("initials") << "yldbwdx";
        QTest::newRow("a second word") << "zxy wb";
        QTest::newRow("spaced syllables join") << "yue liang";
        QTest::newRow("item number") << "001234";
        QTest::newRow("digits then letters") << "2002nd";
        // 语 alone is an ordinary word, but 语:粤 is a language, which lets in songs that the word
        // did not find. The earlier answer is then no basis for narrowing.
        QTest::newRow("a word becomes the language") << "语:粤 k";
        // The first two keystrokes find nothing because they ask nothing. Starting from that empty
        // answer would lose every song for h.
        QTest::newRow("punctuation first") << "，。hl";
        QTest::newRow("fitting, then too long") << QString(70, 'a');
    }
    void typedOnFindsWhatAFreshSearchFinds()
    {
        QFETCH(QString, typed);
        SongSearch search;
        search.build(library());
        SongSearch::Answer last;
        for (qsizetype length = 1; length <= typed.size(); ++length) {
            const QString query = typed.left(length);
            const QList<int> fresh = search.find(query);
            const QList<int> narrowed = search.find(query, &last);
            QVERIFY2(narrowed == fresh, qPrintable(query));
            // Query and answer are kept together, since the query tells whether the next one
            // narrows it.
            last = {query, narrowed};
        }
    }

    // What a query finds is looked at again only when the new query narrows it.
    void anAnswerToAnotherQueryIsNotNarrowed_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("after");
        // The shorter query may match songs that the longer one had ruled out.
        QTest::newRow("a word deleted from") << "zxyw" << "zxy";
        QTest::newRow("another word") << "zxy" << "hl";
        QTest::newRow("the language changed") << "语:粤 k" << "语:国 k";
        QTest::newRow("the language dropped") << "语:粤 k" << "k";
        QTest::newRow("nothing asked before") << "，" << "，hl";
    }
    void anAnswerToAnotherQueryIsNotNarrowed()
    {
        QFETCH(QString, before);
        QFETCH(QString, after);
        SongSearch search;
        search.build(library());
        const SongSearch::Answer earlier{before, search.find(before)};
        QCOMPARE(search.find(after, &earlier), search.find(after));
        QVERIFY(!search.find(after).isEmpty());
    }
};

QTEST_APPLESS_MAIN(TestSongSearch)
#include "tst_songsearch.moc"
