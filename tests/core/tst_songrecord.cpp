/*
 * Checks how many bytes a text is counted as, how it is cut to a byte limit, and how item numbers,
 * display names, languages and fields follow the song rules. Qt Test runs a slot once for each row
 * that its _data partner adds, and QFETCH reads the columns by name and type, so both must agree
 * on them. The byte count is tested first because later slots lean on it to bound their own
 * results. No slot leaves state behind for another.
 */
#include "core/SongRecord.h"
#include "core/TextSize.h"

#include <QTest>

class TestSongRecord : public QObject {
    Q_OBJECT
private slots:
    void gbBytes_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("bytes");
        QTest::newRow("empty") << QString() << 0;
        QTest::newRow("ascii") << "00012-x.mp3" << 11;
        // Two bytes for each Han character, where UTF-8 would take three.
        QTest::newRow("chinese") << QStringLiteral("国语") << 4;
        // 1 + 2 + 2 + 1: ASCII and Han are counted character by character.
        QTest::newRow("mixed") << QStringLiteral("a未知b") << 6;
        // One character but two QChars: the surrogate pair counts four bytes as a whole.
        QTest::newRow("outside bmp") << QStringLiteral("\U0001F600") << 4;
        QTest::newRow("euro sign") << QStringLiteral("€") << 2;
        QTest::newRow("first and last ideograph of GBK") << QStringLiteral("a\u4E00\u9FA5") << 5;
        // U+9FA5 above is the last ideograph of two bytes; U+9FA6 takes four, so 1 + 4.
        QTest::newRow("ideograph after GBK's") << QStringLiteral("a\u9FA6") << 5;
        QTest::newRow("ideograph before GBK's") << QStringLiteral("\u4DFF") << 4;
        QTest::newRow("full-width comma") << QStringLiteral("，") << 2;
    }
    void gbBytes()
    {
        QFETCH(QString, text);
        QFETCH(int, bytes);
        QCOMPARE(TextSize::gbBytes(text), bytes);
    }

    void cutToBytes_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("maxBytes");
        QTest::addColumn<QString>("cut");
        QTest::newRow("fits") << "abc" << 3 << "abc";
        QTest::newRow("ascii cut") << "abcdef" << 4 << "abcd";
        QTest::newRow("chinese fits exactly") << QStringLiteral("国语") << 4 << QStringLiteral("国语");
        // a and 国 take 3 bytes. The fourth stays unused, since 语 needs two.
        QTest::newRow("chinese not split") << QStringLiteral("a国语") << 4 << QStringLiteral("a国");
        QTest::newRow("language too long") << QStringLiteral("闽南语") << 4 << QStringLiteral("闽南");
        QTest::newRow("odd size before chinese") << QStringLiteral("国语") << 3 << QStringLiteral("国");
        // 2 + 4 is one byte too many, so both halves of the pair go, not just the second.
        QTest::newRow("pair not split") << QStringLiteral("ab\U0001F600") << 5 << "ab";
        QTest::newRow("pair kept whole") << QStringLiteral("ab\U0001F600c") << 6
                                         << QStringLiteral("ab\U0001F600");
        QTest::newRow("zero") << QStringLiteral("国") << 0 << QString();
    }
    void cutToBytes()
    {
        QFETCH(QString, text);
        QFETCH(int, maxBytes);
        QFETCH(QString, cut);
        QCOMPARE(TextSize::cutToBytes(text, maxBytes), cut);
        // A failed QCOMPARE returns from the slot, so here cut equals the result and its size is
        // what is bounded.
        QVERIFY(TextSize::gbBytes(cut) <= maxBytes);
    }

    void itemNumberText_data()
    {
        QTest::addColumn<int>("number");
        QTest::addColumn<QString>("text");
        QTest::newRow("one") << 1 << "00001";
        QTest::newRow("twelve") << 12 << "00012";
        QTest::newRow("five digits") << 99999 << "99999";
        // Five digits is the least width, not a limit: a longer number keeps all its digits.
        QTest::newRow("more digits") << 123456 << "123456";
    }
    void itemNumberText()
    {
        QFETCH(int, number);
        QFETCH(QString, text);
        QCOMPARE(SongRules::itemNumberText(number), text);
    }

    void displayName_data()
    {
        QTest::addColumn<QString>("itemNumber");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("name");
        QTest::newRow("item 12") << "00012" << "/music/x.mp3" << "00012-x.mp3";
        QTest::newRow("no directory") << "00003" << "y.wav" << "00003-y.wav";
        // 6 + 14 + 4 = 24 bytes, so the name keeps its extension.
        QTest::newRow("chinese fits") << "00001" << QStringLiteral("/歌/月亮代表我的心.mp3")
                                      << QStringLiteral("00001-月亮代表我的心.mp3");
        // 6 bytes of number and dash leave 34: seventeen characters.
        QTest::newRow("long chinese cut at 40")
            << "00007" << QStringLiteral("/歌/一二三四五六七八九十一二三四五六七八九十.mp3")
            << QStringLiteral("00007-一二三四五六七八九十一二三四五六七");
        // 7 bytes before the Chinese leave 33: sixteen characters, the seventeenth would split.
        QTest::newRow("odd room not split")
            << "00007" << QStringLiteral("/歌/a一二三四五六七八九十一二三四五六七八九十.mp3")
            << QStringLiteral("00007-a一二三四五六七八九十一二三四五六");
        // The dash stays even without a number, so itemNumberOf still reads back an empty one.
        QTest::newRow("empty number") << "" << "/m/z.mp3" << "-z.mp3";
    }
    void displayName()
    {
        QFETCH(QString, itemNumber);
        QFETCH(QString, path);
        QFETCH(QString, name);
        const QString shown = SongRules::displayName(itemNumber, path);
        QCOMPARE(shown, name);
        // The 40 bytes cover number, dash and file name together, and a long title loses its end,
        // extension included.
        QVERIFY(TextSize::gbBytes(shown) <= 40);
        // The number must survive the cut: it is read back as what stands before the first dash.
        QCOMPARE(SongRules::itemNumberOf(shown), itemNumber);
    }

    void itemNumberOf_data()
    {
        QTest::addColumn<QString>("displayName");
        QTest::addColumn<QString>("itemNumber");
        QTest::newRow("plain") << "00012-x.mp3" << "00012";
        QTest::newRow("dash in file name") << "00012-a-b.mp3" << "00012";
        // Without a dash there is no number; the name itself is not taken for one.
        QTest::newRow("no dash") << "x.mp3" << "";
        QTest::newRow("leading dash") << "-x.mp3" << "";
        QTest::newRow("empty") << "" << "";
    }
    void itemNumberOf()
    {
        QFETCH(QString, displayName);
        QFETCH(QString, itemNumber);
        QCOMPARE(SongRules::itemNumberOf(displayName), itemNumber);
    }

    void defaults()
    {
        // An empty language becomes 其它 when saved but 未知 when scanned: two defaults not to be
        // merged.
        QCOMPARE(SongRules::savedLanguage(QString()), QStringLiteral("其它"));
        QCOMPARE(SongRules::savedLanguage(QStringLiteral("粤语")), QStringLiteral("粤语"));
        QCOMPARE(SongRules::scannedLanguage(), QStringLiteral("未知"));
        QCOMPARE(SongRules::orUnknown(QString()), QStringLiteral("未知"));
        QCOMPARE(SongRules::orUnknown(QStringLiteral("邓丽君")), QStringLiteral("邓丽君"));
    }

    void fields_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("field");
        QTest::addColumn<int>("size");
        QTest::newRow("itemno") << "itemno" << int(SongRecord::Itemno) << 10;
        QTest::newRow("Name") << "Name" << int(SongRecord::Name) << 40;
        QTest::newRow("LANGUAGE") << "LANGUAGE" << int(SongRecord::Language) << 4;
        QTest::newRow("sing") << "sing" << int(SongRecord::Sing) << 20;
        QTest::newRow("Special") << "Special" << int(SongRecord::Special) << 40;
        // The cast matters: a value must have exactly its column's type, and this one is int.
        QTest::newRow("path unlimited") << "PATH" << int(SongRecord::Path) << int(SongRules::Unlimited);
    }
    void fields()
    {
        QFETCH(QString, name);
        QFETCH(int, field);
        QFETCH(int, size);
        const auto found = SongRules::fieldOf(name);
        // Stops the slot when nothing is found, so the lines below never dereference an empty
        // result.
        QVERIFY(found);
        QCOMPARE(int(*found), field);
        QCOMPARE(SongRules::fieldSize(*found), size);
        // The rows spell names in mixed case: lookup ignores case, and the name comes back in
        // lower case.
        QCOMPARE(SongRules::fieldName(*found), name.toLower());
    }

    void unknownField()
    {
        QVERIFY(!SongRules::fieldOf("album"));
    }

    void pathNeverCut()
    {
        // 1000 characters, far beyond the 40 that Name allows.
        const QString path = "/" + QString(999, QLatin1Char('p'));
        QCOMPARE(SongRules::fitted(SongRecord::Path, path), path);
    }
};

QTEST_APPLESS_MAIN(TestSongRecord)
#include "tst_songrecord.moc"
