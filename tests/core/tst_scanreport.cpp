/*
 * Checks the message shown after a folder is scanned into the library. A report gathers skipped
 * names, causes of failure and counts of songs already stored over several calls, and is then
 * given the number stored. hasNews tells whether there is anything to say beyond that number, and
 * text builds the message from what was gathered.
 */
#include "core/ScanReport.h"

#include <QTest>

using Names = QList<QByteArray>;

class TestScanReport : public QObject {
    Q_OBJECT
private slots:
    void text_data()
    {
        QTest::addColumn<int>("stored");
        QTest::addColumn<QStringList>("causes");
        QTest::addColumn<Names>("skipped");
        QTest::addColumn<QList<int>>("alreadyStored"); // a batch at a time
        QTest::addColumn<QString>("text"); // empty: nothing to tell
        QTest::newRow("all stored") << 12 << QStringList() << Names() << QList<int>() << QString();
        // With some songs kept, the message gives their number; with none, as in the next row, it
        // uses another sentence. Several causes are joined by ；.
        QTest::newRow("stopped, some kept") << 500 << QStringList{"磁盘已满"} << Names() << QList<int>()
                                            << QStringLiteral("已添加 500 首，其余未保存：磁盘已满");
        QTest::newRow("stopped, nothing kept") << 0 << QStringList{"锁住了", "又出错"} << Names() << QList<int>()
                                               << QStringLiteral("本次添加目录没有保存任何歌曲：锁住了；又出错");
        // Bytes that are not valid text are shown as \x and two hex digits. The GBK reading is
        // added for the first name alone, since \xe9 or \xff before a dot is no GBK character. The
        // line break becomes \x0A, so a name stays on one line.
        QTest::newRow("skipped: GBK, Latin-1, a control byte")
            << 3 << QStringList() << Names{"\xb8\xe8\xc7\xfa.mp3", "caf\xe9.mp3", "a\nb\xff.wav"} << QList<int>()
            << QStringLiteral("已添加 3 首歌曲。\n"
                              "跳过 3 个文件：文件名不是有效的 UTF-8 编码，无法作为文本保存。\n"
                              "\\xB8\\xE8\\xC7\\xFA.mp3 (按 GBK 读作“歌曲.mp3”)\n"
                              "caf\\xE9.mp3\n"
                              "a\\x0Ab\\xFF.wav");
        Names many;
        QString listed;
        // Two names more than the list shows, to bring out the closing line. The 22 and the 2 in
        // the expected text hold while ListedNames is 20.
        for (int i = 0; i < ScanReport::ListedNames + 2; ++i) {
            many << QByteArray::number(i) + "\xe9.mp3";
            if (i < ScanReport::ListedNames)
                listed += QStringLiteral("\n%1\\xE9.mp3").arg(i);
        }
        QTest::newRow("stopped and skipped, a long list")
            << 0 << QStringList{"磁盘已满"} << many << QList<int>()
            << QStringLiteral("本次添加目录没有保存任何歌曲：磁盘已满\n"
                              "跳过 22 个文件：文件名不是有效的 UTF-8 编码，无法作为文本保存。")
                   + listed + QStringLiteral("\n……另有 2 个");
        // A folder added again: what the library had is told, so fewer added is no riddle.
        QTest::newRow("all in the library already")
            << 0 << QStringList() << Names() << QList<int>{500, 0, 7}
            << QStringLiteral("已添加 0 首歌曲。\n已在歌曲库中 507 首，没有重复添加。");
        QTest::newRow("the rest after an interrupted scan")
            << 20000 << QStringList() << Names() << QList<int>{500, 500, 0}
            << QStringLiteral("已添加 20000 首歌曲。\n已在歌曲库中 1000 首，没有重复添加。");
        // Batches that add up to 0 are no news, and neither is a plain number of stored songs.
        QTest::newRow("batches of nothing known") << 12 << QStringList() << Names() << QList<int>{0, 0}
                                                  << QString();
        // The parts keep a fixed order: the failure, the songs already stored, the skipped files.
        QTest::newRow("stopped, some kept, some known, some skipped")
            << 500 << QStringList{"磁盘已满"} << Names{"caf\xe9.mp3"} << QList<int>{3}
            << QStringLiteral("已添加 500 首，其余未保存：磁盘已满\n"
                              "已在歌曲库中 3 首，没有重复添加。\n"
                              "跳过 1 个文件：文件名不是有效的 UTF-8 编码，无法作为文本保存。\n"
                              "caf\\xE9.mp3");
    }
    void text()
    {
        QFETCH(int, stored);
        QFETCH(QStringList, causes);
        QFETCH(Names, skipped);
        QFETCH(QList<int>, alreadyStored);
        QFETCH(QString, text);
        ScanReport report;
        // Skipped names come a mask at a time.
        report.skip(skipped.mid(0, 1));
        // A second call must add to the first; if it replaced it, the first name would be missing
        // and the count one short. In rows without names both calls get an empty list.
        report.skip(skipped.mid(1));
        for (const QString &cause : causes)
            report.fail(cause);
        for (int count : alreadyStored)
            report.addAlreadyStored(count);
        // Set last, after the failures, so the choice between the two failure sentences must wait
        // until the text is built.
        report.setStored(stored);
        // An empty expected text means that hasNews is false, and the message itself is then not
        // compared.
        QCOMPARE(report.hasNews(), !text.isEmpty());
        if (!text.isEmpty())
            QCOMPARE(report.text(), text);
    }
};

QTEST_APPLESS_MAIN(TestScanReport)
#include "tst_scanreport.moc"
