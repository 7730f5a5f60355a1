// vanto --import-library as a script or a server runs it: no window, no display. It
// imports into the library "player" names, prints its summary and exits 0; a file it
// cannot import leaves the library as it was and ends non-zero.
#include "tests/support/LibraryBackend.h"
#include "tests/support/ParadoxFixtures.h"
#include "tests/support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTest>

using ParadoxFixtures::gbk;

// Runs the real executable as a child process on Paradox tables written for each row, then reads
// the library's stored columns back and compares them. Both data-driven tests go through
// importing(), which returns exit code and both output streams, and both work on the one library
// that initTestCase sets up before them. The rows of the first test build on each other; the
// second compares the paths before and after each refusal, so it accepts whatever the first one
// left.
class TestImportLibrary : public QObject {
    Q_OBJECT
    TestEnvironment m_environment;
    // Declared after the environment whose folders it uses, so it is destroyed before it.
    LibraryBackend m_backend;

    // An exit code of -1 means no normal end; no row expects it, so a hang or crash fails the
    // first comparison.
    struct Run {
        int exitCode = -1;
        QString out;
        QString err;
    };

    // The program without a display, as a server runs it; one that has not ended after
    // `bound` counts as hung.
    Run importing(const QStringList &arguments, int bound = 60000)
    {
        QProcess program;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // With QT_QPA_PLATFORM gone too, a platform chosen for the test run, such as offscreen,
        // cannot stand in for the missing display and hide an attempt to open a window.
        environment.remove("DISPLAY");
        environment.remove("WAYLAND_DISPLAY");
        environment.remove("QT_QPA_PLATFORM");
        program.setProcessEnvironment(environment);
        program.start(QStringLiteral(VANTO_EXECUTABLE), QStringList{"--import-library"} + arguments);
        // Also true when the program could not be started. After kill() the second wait lets the
        // child end before its QProcess is destroyed.
        if (!program.waitForFinished(bound) || program.exitStatus() != QProcess::NormalExit) {
            program.kill();
            program.waitForFinished();
            return {};
        }
        return {program.exitCode(), QString::fromUtf8(program.readAllStandardOutput()),
                QString::fromUtf8(program.readAllStandardError())};
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(m_backend.useFor(m_environment.configHome(), m_environment.dataHome()),
                 qPrintable(m_backend.errorString()));
    }

    // The rows run in order on one library, each on what the one before left.
    void importsAndRefuses_data()
    {
        QTest::addColumn<QString>("table"); // "book", "damaged"
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("said");     // on stdout for 0, on stderr otherwise
        QTest::addColumn<QStringList>("paths"); // stored afterwards; MEDIA: the test's folder
        // The mapped prefix is exchanged and the remaining backslashes become slashes:
        // D:\歌曲\国语\00012-后来.mpg is stored as MEDIA/国语/00012-后来.mpg.
        QTest::newRow("appends, mapping the drive's folder")
            << "book" << QStringList{"--map", "D:\\歌曲=MEDIA"} << 0 << "读取记录 2 条，导入 2 条"
            << QStringList{"MEDIA/国语/00012-后来.mpg", "MEDIA/粤语/00013-浪子心声.mpg"};
        // Without --map the drive paths are stored unchanged behind the two mapped ones, four rows
        // in all, and the output suggests the mapping to use.
        QTest::newRow("appends once more, paths as they were")
            << "book" << QStringList{"--append", "--codepage", "936"} << 0 << "--map 'D:\\歌曲=本机目录'"
            << QStringList{"MEDIA/国语/00012-后来.mpg", "MEDIA/粤语/00013-浪子心声.mpg",
                           "D:\\歌曲\\国语\\00012-后来.mpg", "D:\\歌曲\\粤语\\00013-浪子心声.mpg"};
        // Run with --replace on purpose: the four old rows must survive a table that turns out to
        // be unreadable.
        QTest::newRow("a damaged copy changes nothing")
            << "damaged" << QStringList{"--replace"} << 1 << "已损坏或不完整"
            << QStringList{"MEDIA/国语/00012-后来.mpg", "MEDIA/粤语/00013-浪子心声.mpg",
                           "D:\\歌曲\\国语\\00012-后来.mpg", "D:\\歌曲\\粤语\\00013-浪子心声.mpg"};
        // Lower-case drive letter and trailing backslash must match the same folder as in the
        // first row; four rows shrink to two.
        QTest::newRow("replaces") << "book" << QStringList{"--replace", "--map", "d:\\歌曲\\=MEDIA"} << 0
                                  << "已先清空原有歌单"
                                  << QStringList{"MEDIA/国语/00012-后来.mpg", "MEDIA/粤语/00013-浪子心声.mpg"};
        // Exit code 2 sets a wrong command line apart from the 1 of a table that cannot be
        // imported.
        QTest::newRow("an option it does not know") << "book" << QStringList{"--merge"} << 2 << "--merge"
                                                    << QStringList{"MEDIA/国语/00012-后来.mpg",
                                                                   "MEDIA/粤语/00013-浪子心声.mpg"};
    }

    void importsAndRefuses()
    {
        QFETCH(QString, table);
        QFETCH(QStringList, options);
        QFETCH(int, exitCode);
        QFETCH(QString, said);
        QFETCH(QStringList, paths);
        const QString media = QDir(m_environment.dataHome()).filePath("media");
        QVERIFY(QDir().mkpath(media + "/国语"));
        const QString book = QDir(m_environment.dataHome()).filePath("play.DB");
        // The fields are GBK bytes although the last argument is 437; rows without --codepage must
        // still store the names correctly.
        QVERIFY(ParadoxFixtures::write(book, ParadoxFixtures::songFields(),
                                       {{"00012", gbk("00012-后来.mpg"), gbk("国语"), gbk("刘若英"), gbk("我等你"),
                                         gbk("D:\\歌曲\\国语\\00012-后来.mpg")},
                                        {"00013", gbk("00013-浪子心声.mpg"), gbk("粤语"), gbk("许冠杰"), {},
                                         gbk("D:\\歌曲\\粤语\\00013-浪子心声.mpg")}},
                                       437));
        QString file = book;
        if (table == "damaged") {
            file = QDir(m_environment.dataHome()).filePath("damaged.DB");
            QVERIFY(ParadoxFixtures::writeCut(book, file, 3000, 100));
        }
        // The media folder is known only at run time, so the data rows carry a placeholder, filled
        // in here for options and expected paths alike.
        for (QString &option : options)
            option.replace("MEDIA", media);
        for (QString &path : paths)
            path.replace("MEDIA", media);

        const Run run = importing(QStringList{file} + options);
        QCOMPARE(run.exitCode, exitCode);
        QVERIFY2((exitCode == 0 ? run.out : run.err).contains(said), qPrintable(run.out + run.err));
        if (exitCode == 0)
            QVERIFY2(run.err.isEmpty(), qPrintable(run.err)); // nothing of pxlib's on the terminal
        // Order counts: appended songs come after those already there.
        QCOMPARE(m_backend.storedColumn("path"), paths);
        QCOMPARE(m_backend.storedColumn("itemno").mid(0, 2), (QStringList{"00012", "00013"}));
        QCOMPARE(m_backend.storedColumn("sing").mid(0, 2), (QStringList{"刘若英", "许冠杰"}));
    }

    // Tables a fuzzer made of a good one, on which pxlib read for ever or wrote English
    // to the terminal: refused at once with the reason, nothing but the refusal on
    // stderr, the library as it was.
    void refusesWhatPxlibCannotRead_data()
    {
        QTest::addColumn<QString>("damage");
        QTest::addColumn<QString>("reason");
        QTest::newRow("first block names itself as the next") << "self" << "数据块链在第 1 块绕成了圈";
        QTest::newRow("a block names one beyond the file") << "beyond" << "数据块链指向第 %1 块，而文件只有 %2 块";
        // Block 1 leads to 2 and 2 back to 1, so the reason names block 1, just as for the block
        // that names itself.
        QTest::newRow("two blocks name each other") << "cycle" << "数据块链在第 1 块绕成了圈";
        QTest::newRow("a block in the chain without records") << "empty" << "第 3 块在数据块链上却没有记录";
        QTest::newRow("header counts more records than the blocks") << "more" << "文件头记载 450 条记录";
        QTest::newRow("a password, so pxlib decrypts the blocks") << "password" << "设了密码";
    }

    void refusesWhatPxlibCannotRead()
    {
        QFETCH(QString, damage);
        QFETCH(QString, reason);
        // Several blocks of 16 KiB.
        const QString whole = QDir(m_environment.dataHome()).filePath("hundred.DB");
        QList<QList<QByteArray>> rows;
        for (int i = 1; i <= 400; ++i)
            rows.append({QByteArray::number(i).rightJustified(5, '0'), gbk("歌"), gbk("国语"), gbk("歌手"), {},
                         "D:\\k\\" + QByteArray::number(i) + ".mpg"});
        QVERIFY(ParadoxFixtures::write(whole, ParadoxFixtures::songFields(), rows, 936));
        const int blocks = ParadoxFixtures::blockCount(whole);
        // The damage below touches blocks 2 and 3, so a smaller table would not have the chain
        // these rows rely on.
        QVERIFY2(blocks >= 4, qPrintable(QString::number(blocks)));
        const QString file = QDir(m_environment.dataHome()).filePath("fuzzed.DB");
        if (damage == "self")
            QVERIFY(ParadoxFixtures::writeWithNextBlock(whole, file, 1, 1));
        else if (damage == "beyond")
            QVERIFY(ParadoxFixtures::writeWithNextBlock(whole, file, 2, blocks + 1));
        else if (damage == "cycle")
            QVERIFY(ParadoxFixtures::writeWithNextBlock(whole, file, 2, 1));
        else if (damage == "empty")
            QVERIFY(ParadoxFixtures::writeWithEmptyBlock(whole, file, 3));
        else if (damage == "password")
            QVERIFY(ParadoxFixtures::writeWithPassword(whole, file));
        else
            QVERIFY(ParadoxFixtures::writeWithRecordCount(whole, file, 450));
        const QStringList before = m_backend.storedColumn("path");

        // The block count is known only once the table is written: with 4 blocks the message must
        // name block 5 and a file of 4.
        if (damage == "beyond")
            reason = reason.arg(blocks + 1).arg(blocks);

        // The short bound turns an endless read into exit code -1 after ten seconds; --replace
        // puts the old rows at stake.
        const Run run = importing({file, "--replace"}, 10000);
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(run.err.contains(reason), qPrintable(run.err));
        const QStringList said = run.err.split('\n', Qt::SkipEmptyParts);
        // The first line is compared with itself, so this checks that there are exactly two lines
        // and what the second says. With no output value(0) is empty and the comparison fails
        // before first() is reached.
        QCOMPARE(said, (QStringList{said.value(0), QStringLiteral("没有导入任何记录，歌曲库没有改变。")}));
        QVERIFY2(said.first().startsWith(QStringLiteral("无法读取旧歌库 ") + file), qPrintable(run.err));
        QCOMPARE(m_backend.storedColumn("path"), before);
    }
};

// The test itself needs no display either.
QTEST_GUILESS_MAIN(TestImportLibrary)
#include "tst_importlibrary.moc"
