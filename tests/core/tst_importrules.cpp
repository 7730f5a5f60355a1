// The rules an import of an old song book follows: where its Windows paths are now, and
// how its code-page text reads.
#include "core/LegacyText.h"
#include "core/PathMapping.h"

#include <QStringDecoder>
#include <QTest>

class TestImportRules : public QObject {
    Q_OBJECT
private slots:
    void mapsByPrefix_data()
    {
        QTest::addColumn<QStringList>("rules");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("mapped"); // empty: no rule maps it
        // A rule is written as the Windows prefix, an equals sign and the target folder.
        const QStringList one{"D:\\歌曲=/srv/karaoke"};
        QTest::newRow("folder and below") << one << "D:\\歌曲\\国语\\00012-后来.mpg" << "/srv/karaoke/国语/00012-后来.mpg";
        // Letter case is ignored only while matching the prefix: d: meets the rule for D:, but
        // X.MPG keeps its capitals in the result.
        QTest::newRow("other letter case") << one << "d:\\歌曲\\X.MPG" << "/srv/karaoke/X.MPG";
        // D:\歌 is the start of D:\歌曲 as text, yet a match has to end where a folder name ends.
        QTest::newRow("only whole folders") << QStringList{"D:\\歌=/srv"} << "D:\\歌曲\\x.mpg" << "";
        QTest::newRow("another drive") << one << "E:\\歌曲\\x.mpg" << "";
        // Separators at the ends are dropped from both halves of the rule, or the result would
        // hold a doubled slash.
        QTest::newRow("separators at the ends of a rule") << QStringList{"D:\\歌曲\\=/srv/karaoke/"}
                                                          << "D:\\歌曲\\x.mpg" << "/srv/karaoke/x.mpg";
        // The shorter rule is added first, so taking the first match would give
        // /mnt/d/歌曲/国语/x.mpg.
        QTest::newRow("the longest prefix wins") << QStringList{"D:\\=/mnt/d", "D:\\歌曲\\国语=/srv/国语"}
                                                 << "D:\\歌曲\\国语\\x.mpg" << "/srv/国语/x.mpg";
        QTest::newRow("a drive alone") << QStringList{"D:=/mnt/d"} << "D:\\x.mpg" << "/mnt/d/x.mpg";
        QTest::newRow("slashes already") << one << "D:/歌曲/x.mpg" << "/srv/karaoke/x.mpg";
    }

    void mapsByPrefix()
    {
        QFETCH(QStringList, rules);
        QFETCH(QString, path);
        QFETCH(QString, mapped);
        PathMapping mapping;
        for (const QString &text : rules) {
            const auto rule = PathMapping::parsed(text);
            // A rule that does not parse ends the test here, before the result is dereferenced.
            QVERIFY(rule);
            mapping.add(rule->windowsPrefix, rule->target);
        }
        QCOMPARE(mapping.mapped(path).value_or(QString()), mapped);
    }

    void suggestsDriveAndFolder_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("prefix");
        // The suggestion stops at the first folder below the drive, however deep the file lies; a
        // file at the root gives the drive alone.
        QTest::newRow("in a folder's folder") << "D:\\歌曲\\国语\\00012-后来.mpg" << "D:\\歌曲";
        QTest::newRow("in a folder") << "D:\\歌曲\\x.mpg" << "D:\\歌曲";
        QTest::newRow("at the root") << "D:\\x.mpg" << "D:";
        QTest::newRow("no Windows path") << "/srv/x.mpg" << "";
    }

    void suggestsDriveAndFolder()
    {
        QFETCH(QString, path);
        QFETCH(QString, prefix);
        QCOMPARE(PathMapping::suggestedPrefix(path), prefix);
    }

    void decodesFields_data()
    {
        QTest::addColumn<QString>("codePage");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("cut");
        // The explicit size 7 keeps the NULs in the array. Four bytes make two characters and the
        // text ends at the first NUL, which is not a cut. An empty code page stands for the
        // default one.
        QTest::newRow("GBK up to the NUL") << "" << QByteArray("\xba\xf3\xc0\xb4\0\0\0", 7) << "后来" << false;
        // The bytes read as 61, then BA F3, then a lone C0 whose second byte is missing: it is
        // left out of the text and reported as cut.
        QTest::newRow("half a character at the edge") << "936" << QByteArray("a\xba\xf3\xc0") << "a后" << true;
        QTest::newRow("Big5") << "950" << QByteArray("\xa7\x41\xa6\x6e") << "你好" << false;
        // 0x82 is a whole character in this code page, so one at the very end must not be taken
        // for the first half of a pair.
        QTest::newRow("a single-byte code page") << "cp437" << QByteArray("\x82t\x82") << "été"
                                                 << false;
        // The second byte, 0x30, lies below 0x40, where the second bytes of two-byte characters
        // begin; that tells the four-byte form apart.
        QTest::newRow("a GB18030 four-byte character") << "GB18030" << QByteArray("\x81\x30\x81\x30") << "\u0080"
                                                       << false;
        // After the four bytes in the middle, pairing has to resume at C0, or the last character
        // would be split.
        QTest::newRow("a four-byte character among two-byte ones")
            << "" << QByteArray("\xba\xf3\x81\x30\x81\x30\xc0\xb4") << "后\u0080来" << false;
        // The escape ends before z, which is no hex digit, so the bytes are BA 7A. The expected
        // text is whatever Qt's decoder makes of them.
        QTest::newRow("half a character before ASCII")
            << "" << QByteArray("\xbaz") << QString(QStringDecoder("GB18030").decode(QByteArray("\xbaz"))) << false;
    }

    void decodesFields()
    {
        QFETCH(QString, codePage);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, text);
        QFETCH(bool, cut);
        LegacyText legacy(codePage.isEmpty() ? LegacyText::defaultCodePage() : codePage);
        const LegacyText::Decoded decoded = legacy.decodeField(bytes);
        QCOMPARE(decoded.text, text);
        QCOMPARE(decoded.cut, cut);
        // A field after a cut one decodes as it would alone.
        QCOMPARE(legacy.decodeField("ab").text, QStringLiteral("ab"));
    }

    // Each of GBK's two-byte characters, beside ASCII, reads as GB18030's decoder reads it.
    void decodesEveryTwoByteCharacterAsTheDecoderDoes()
    {
        LegacyText legacy(LegacyText::defaultCodePage());
        // There are 126 lead bytes with 190 trail bytes each, 0x7f being left out, so a field
        // holds 382 bytes with its a and z.
        for (int lead = 0x81; lead <= 0xfe; ++lead) {
            QByteArray field("a");
            for (int trail = 0x40; trail <= 0xfe; ++trail)
                if (trail != 0x7f)
                    field.append(char(lead)).append(char(trail));
            field.append('z');
            QStringDecoder decoder("GB18030", QStringConverter::Flag::Stateless);
            const QString expected = decoder.decode(field);
            // The reference must have decoded without error, or a match would prove nothing.
            QVERIFY(!decoder.hasError());
            QCOMPARE(legacy.decodeField(field).text, expected);
        }
    }
};

QTEST_APPLESS_MAIN(TestImportRules)
#include "tst_importrules.moc"
