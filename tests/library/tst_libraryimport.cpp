// Importing an old Paradox song book, on tables pxlib itself wrote: GBK text under a
// header that names 936 or 437, a character cut at a field's edge, NULL fields, other
// fields than the six, a thousand records; and files that must leave the library as it
// was. On SQLite and on PostgreSQL.
#include "core/AppError.h"
#include "core/SongRecord.h"
#include "library/Library.h"
#include "library/LibraryImport.h"
#include "library/LibraryStore.h"
#include "library/LibraryTable.h"
#include "tests/support/LibraryBackend.h"
#include "tests/support/ParadoxFixtures.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QRegularExpression>
#include <QTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>

using ParadoxFixtures::gbk;
using Rows = QList<QList<QByteArray>>;

namespace {

// The order counts: storedRecords() builds each row in it, and the tests reach the path as a row's
// last value, so "path" has to stay at the end.
const QStringList columns = {"itemno", "name", "language", "sing", "special", "path"};

// Three songs as the old program kept them; the third reuses the second's number and
// lies on a drive no rule maps.
Rows songBook()
{
    // Each row is Itemno, Name, Language, Sing, Special, Path, as raw GBK bytes. The second path
    // has a lower-case drive letter, so it also shows that a mapping rule for "D:" ignores case.
    return {
        {"00012", gbk("00012-后来.mpg"), gbk("国语"), gbk("刘若英"), gbk("我等你"), gbk("D:\\歌曲\\国语\\00012-后来.mpg")},
        {"00013", gbk("00013-浪子心声.mpg"), gbk("粤语"), gbk("许冠杰"), gbk("未知"),
         gbk("d:\\歌曲\\粤语\\00013-浪子心声.mpg")},
        {"00013", gbk("00013-朋友.dat"), gbk("国语"), gbk("周华健"), gbk("未知"), gbk("E:\\其它\\00013-朋友.dat")},
    };
}

} // namespace

// Each case writes a table, opens a LibraryTable on a store, runs the import and then compares
// three things: the summary, the rows read back through the backend, and what the open
// LibraryTable holds.
class TestLibraryImport : public QObject {
    Q_OBJECT
    std::unique_ptr<QTemporaryDir> m_home;
    // Declared after m_home, so it is destroyed first, while the folder it works in still exists.
    LibraryBackend m_backend;

    // Usable only once init() has made m_home. Qt Test calls a _data function before init(), which
    // is why the data rows carry a placeholder instead of this path.
    QString media() const { return m_home->filePath("media"); }

    // The table a case names, written into the test's folder.
    QString table(const QString &kind)
    {
        // Named after the kind, so tables of different kinds in one test do not overwrite each
        // other.
        const QString file = m_home->filePath(kind + ".DB");
        // A failure ends the whole run with qFatal: a QVERIFY in here would only leave the lambda,
        // and the caller would go on to import a file that was not written.
        const auto write = [&](const QList<ParadoxFixtures::Field> &fields, const Rows &rows, int codePage) {
            if (!ParadoxFixtures::write(file, fields, rows, codePage))
                qFatal("pxlib could not write %s", qPrintable(file));
        };
        if (kind == "gbk936") {
            write(ParadoxFixtures::songFields(), songBook(), 936);
        } else if (kind == "gbk437") {
            // The same bytes as in "gbk936"; only the code page named in the header differs, so
            // both kinds must give the same records.
            write(ParadoxFixtures::songFields(), songBook(), 437);
        } else if (kind == "cut") {
            // 1 + 20 characters: 41 bytes, of which the field keeps 40.
            write(ParadoxFixtures::songFields(),
                  {{"00001", gbk("a二三四五六七八九十一二三四五六七八九十二"), gbk("国语"), gbk("歌手"), gbk("专辑"),
                    gbk("D:\\歌曲\\a.mpg")}},
                  936);
        } else if (kind == "nulls") {
            // Only the number and the path have values. The path maps to the one file init()
            // creates, so it counts as found although the name is empty.
            write(ParadoxFixtures::songFields(), {{"00001", {}, {}, {}, {}, gbk("D:\\歌曲\\国语\\00012-后来.mpg")}}, 936);
        } else if (kind == "otherFields") {
            // ITEMNO, name and PATH are spelled in another case than in songFields() and must
            // still be recognised. ID and Notes belong to no song field, and language, sing and
            // special are absent.
            write({{"ID", ParadoxFixtures::Long, 4},
                   {"ITEMNO", ParadoxFixtures::Alpha, 10},
                   {"name", ParadoxFixtures::Alpha, 40},
                   {"Notes", ParadoxFixtures::Memo, 20},
                   {"PATH", ParadoxFixtures::Alpha, 100}},
                  {{{}, "00001", gbk("00001-后来.mpg"), {}, gbk("D:\\歌曲\\国语\\00012-后来.mpg")}}, 936);
        } else if (kind == "thousand" || kind == "blocks out of file order") {
            // More records than one block of the file holds, so the import has to follow the chain
            // from block to block.
            Rows rows;
            for (int i = 1; i <= 1000; ++i) {
                // Record 1000 takes the number 7, so "00007" occurs twice and is the one repeated
                // number expected; record 42 becomes "00042".
                const QByteArray number = QByteArray::number(i == 1000 ? 7 : i).rightJustified(5, '0');
                // The paths lie directly in the mapped folder, where init() puts no files, so all
                // 1000 count as missing.
                rows.append({number, number + gbk("-歌.mpg"), gbk("国语"), gbk("歌手"), gbk("未知"),
                             gbk("D:\\歌曲\\") + number + gbk("-歌.mpg")});
            }
            write(ParadoxFixtures::songFields(), rows, 936);
            // The first block's records now lie in the third block of the file.
            if (kind == "blocks out of file order" && !ParadoxFixtures::writeWithBlocksSwapped(file, file, 1, 3))
                qFatal("could not swap the blocks of %s", qPrintable(file));
        } else {
            // A misspelled kind in a data row stops the run here instead of passing for a failed
            // import.
            qFatal("no table %s", qPrintable(kind));
        }
        return file;
    }

    // Reads through the backend and not through the LibraryTable being tested, so a table that
    // shows something other than what was stored is noticed.
    QList<QStringList> storedRecords()
    {
        QList<QStringList> byColumn;
        for (const QString &column : columns)
            byColumn << m_backend.storedColumn(column);
        // Turns the columns into rows by position. This needs storedColumn() to give each column
        // in the same record order and with the same length; the first column sets the number of
        // rows.
        QList<QStringList> records(byColumn.first().size());
        for (const QStringList &values : byColumn)
            for (qsizetype i = 0; i < values.size(); ++i)
                records[i] << values.at(i);
        return records;
    }

    // Songs are numbered from 00001 as they are added: with 2 none meets the song book's numbers,
    // with 13 both 00012 and 00013 are taken. The Library is gone on return, before the test opens
    // a store of its own.
    void storeExisting(int count)
    {
        Library existing;
        for (int i = 0; i < count; ++i)
            storeSong(existing, QStringLiteral("/old/%1.mp3").arg(i));
    }

private slots:
    // Runs before each test and again before each data row, so every row starts with a new folder
    // and a library without songs from the row before.
    void init()
    {
        m_home = std::make_unique<QTemporaryDir>();
        QVERIFY(m_home->isValid());
        QVERIFY2(m_backend.useHome(m_home->path()), qPrintable(m_backend.errorString()));
        QVERIFY(QDir().mkpath(media() + "/国语"));
        // The only song file that exists. It stays empty, since the import is asked only whether a
        // path is found; every other mapped path counts as missing.
        QFile present(media() + "/国语/00012-后来.mpg");
        QVERIFY(present.open(QIODevice::WriteOnly));
    }

    void importsRecords_data()
    {
        QTest::addColumn<QString>("kind");
        // Empty leaves the choice to the import; otherwise the name of the code page the user
        // picked.
        QTest::addColumn<QString>("codePage");
        QTest::addColumn<int>("existing");
        QTest::addColumn<bool>("replace");
        // The records imported, first ones first (the rest are only counted).
        QTest::addColumn<QList<QStringList>>("records");
        // All songs in the library afterwards: the existing ones count when appending and are gone
        // when replacing.
        QTest::addColumn<int>("stored");
        // read, imported, paths found, paths missing, texts cut
        QTest::addColumn<QList<int>>("counts");
        // One entry for each imported record whose number was already taken, by the library or by
        // an earlier record of the same file, so a number can be listed twice.
        QTest::addColumn<QStringList>("repeated");
        QTest::addColumn<QStringList>("missingFields");
        QTest::addColumn<int>("notes");

        // Where the rule maps "D:\歌曲": the test's folder, known only when it runs.
        const QString mapped = QStringLiteral("MEDIA");
        const QList<QStringList> book = {
            {"00012", "00012-后来.mpg", "国语", "刘若英", "我等你", mapped + "/国语/00012-后来.mpg"},
            {"00013", "00013-浪子心声.mpg", "粤语", "许冠杰", "未知", mapped + "/粤语/00013-浪子心声.mpg"},
            {"00013", "00013-朋友.dat", "国语", "周华健", "未知", "E:\\其它\\00013-朋友.dat"},
        };
        // Of the 3 records read and imported, 00012 is found. The two numbered 00013 are missing:
        // one is mapped to a file that does not exist, the other keeps its E: path. No text is
        // cut.
        QTest::newRow("GBK labelled 936") << "gbk936" << "" << 0 << false << book << 3 << QList<int>{3, 3, 1, 2, 0}
                                          << QStringList{"00013"} << QStringList{} << 0;
        QTest::newRow("GBK labelled 437, read as GBK") << "gbk437" << "" << 0 << false << book << 3
                                                       << QList<int>{3, 3, 1, 2, 0} << QStringList{"00013"}
                                                       << QStringList{} << 0;
        QTest::newRow("code page 936 chosen") << "gbk437" << "936" << 0 << false << book << 3
                                              << QList<int>{3, 3, 1, 2, 0} << QStringList{"00013"} << QStringList{}
                                              << 0;
        QTest::newRow("appended after the library's songs")
            << "gbk936" << "" << 2 << false << book << 5 << QList<int>{3, 3, 1, 2, 0} << QStringList{"00013"}
            << QStringList{} << 0;
        // The library holds 00001 to 00013, so 00012 and both songs numbered 00013 meet a taken
        // number, which gives three entries. They are imported with their numbers unchanged: 13 +
        // 3 = 16.
        QTest::newRow("appended where the library has the same numbers")
            << "gbk936" << "" << 13 << false << book << 16 << QList<int>{3, 3, 1, 2, 0}
            << QStringList{"00012", "00013", "00013"} << QStringList{} << 0;
        // The songs being replaced do not count as taking numbers, so only the repeat within the
        // file itself is reported.
        QTest::newRow("replacing the library's songs of the same numbers")
            << "gbk936" << "" << 13 << true << book << 3 << QList<int>{3, 3, 1, 2, 0} << QStringList{"00013"}
            << QStringList{} << 0;
        QTest::newRow("replacing the library's songs")
            << "gbk936" << "" << 2 << true << book << 3 << QList<int>{3, 3, 1, 2, 0} << QStringList{"00013"}
            << QStringList{} << 0;
        // The field's 40 bytes hold "a", 19 whole characters and the first byte of the twentieth.
        // That half character must be dropped, not stored as a wrong one, and the text counted as
        // cut.
        QTest::newRow("character cut at the field's edge")
            << "cut" << "" << 0 << false
            << QList<QStringList>{{"00001", "a二三四五六七八九十一二三四五六七八九十", "国语", "歌手", "专辑",
                                   mapped + "/a.mpg"}}
            << 1 << QList<int>{1, 1, 0, 1, 1} << QStringList{} << QStringList{} << 0;
        // NULL comes back as empty text, and the empty name is not filled in from the path.
        QTest::newRow("NULL fields") << "nulls" << "" << 0 << false
                                     << QList<QStringList>{{"00001", "", "", "", "", mapped + "/国语/00012-后来.mpg"}}
                                     << 1 << QList<int>{1, 1, 1, 0, 0} << QStringList{} << QStringList{} << 0;
        QTest::newRow("other fields than the six")
            << "otherFields" << "" << 0 << false
            << QList<QStringList>{{"00001", "00001-后来.mpg", "", "", "", mapped + "/国语/00012-后来.mpg"}} << 1
            << QList<int>{1, 1, 1, 0, 0} << QStringList{} << QStringList{"language", "sing", "special"} << 1;
        QTest::newRow("a thousand records")
            << "thousand" << "" << 0 << false
            << QList<QStringList>{{"00001", "00001-歌.mpg", "国语", "歌手", "未知", mapped + "/00001-歌.mpg"},
                                  {"00002", "00002-歌.mpg", "国语", "歌手", "未知", mapped + "/00002-歌.mpg"}}
            << 1000 << QList<int>{1000, 1000, 0, 1000, 0} << QStringList{"00007"} << QStringList{} << 0;
        // Read by position in the file, the first records would come from another block and 00001
        // would not lead. The expected rows are those of the unswapped table.
        QTest::newRow("blocks out of file order, records in the chain's")
            << "blocks out of file order" << "" << 0 << false
            << QList<QStringList>{{"00001", "00001-歌.mpg", "国语", "歌手", "未知", mapped + "/00001-歌.mpg"},
                                  {"00002", "00002-歌.mpg", "国语", "歌手", "未知", mapped + "/00002-歌.mpg"}}
            << 1000 << QList<int>{1000, 1000, 0, 1000, 0} << QStringList{"00007"} << QStringList{} << 0;
    }

    void importsRecords()
    {
        QFETCH(QString, kind);
        QFETCH(QString, codePage);
        QFETCH(int, existing);
        QFETCH(bool, replace);
        QFETCH(QList<QStringList>, records);
        QFETCH(int, stored);
        QFETCH(QList<int>, counts);
        QFETCH(QStringList, repeated);
        QFETCH(QStringList, missingFields);
        QFETCH(int, notes);

        // The path is the last value of a record. A path that no rule maps has no placeholder and
        // stays as it is.
        for (QStringList &record : records)
            record.last().replace("MEDIA", media());
        storeExisting(existing);
        LibraryImport::Options options;
        options.file = table(kind);
        options.codePage = codePage;
        // The rest of the path is joined to the folder with its backslashes turned round:
        // "d:\歌曲\粤语\00013-浪子心声.mpg" becomes media() + "/粤语/00013-浪子心声.mpg".
        options.mapping.add("D:\\歌曲\\", media());
        options.mode = replace ? LibraryImport::Mode::Replace : LibraryImport::Mode::Append;

        LibraryStore store;
        LibraryTable library(store);
        // Opened before the import, so the table holds the old songs first and the checks at the
        // end show that run() brought it up to date.
        library.open();
        const ImportSummary summary = LibraryImport::run(library, options);

        // In the order of the "counts" column; the two lists are compared by position.
        const QList<int> counted = {summary.read, summary.imported, summary.pathsFound,
                                    summary.pathsMissing, summary.textsCut};
        QCOMPARE(counted, counts);
        QCOMPARE(summary.repeatedNumbers, repeated);
        QCOMPARE(summary.missingFields, missingFields);
        QCOMPARE(summary.notes.size(), notes);
        QCOMPARE(summary.replaced, replace);

        const QList<QStringList> after = storedRecords();
        QCOMPARE(after.size(), stored);
        // Appended records follow the existing ones: with 2 songs there before, the imported ones
        // start at index 2.
        const qsizetype first = replace ? 0 : existing;
        QCOMPARE(after.mid(first, records.size()), records);
        // The table the song manager shows holds what is stored.
        QCOMPARE(library.recordCount(), stored);
        // Equal counts alone would not show a different order, so the last record is compared too.
        library.last();
        QCOMPARE(library.fieldValue("path"), after.last().last());
    }

    // Mapped to a folder under one of the room's media roots, an old song book's paths
    // go in the root's form; the files are still looked for where this room has them.
    void mappedPathsUnderAMediaRootAreStoredInItsForm()
    {
        LibraryImport::Options options;
        options.file = table("gbk936");
        options.mapping.add("D:\\歌曲\\", media());
        // The root is the very folder the rule maps to, so a mapped path is rewritten a second
        // time: "D:\歌曲\国语\00012-后来.mpg" ends as "@歌库/国语/00012-后来.mpg".
        QVERIFY(options.roots.add("歌库", media()));
        LibraryStore store;
        LibraryTable library(store);
        library.open();
        const ImportSummary summary = LibraryImport::run(library, options);
        QCOMPARE(summary.pathsFound, 1);
        const QList<QStringList> after = storedRecords();
        // Collected without regard to order. The pattern asks for exactly one slash after the
        // root's name, so a doubled one where root and rest are joined would fail.
        QStringList paths;
        for (const QStringList &record : after)
            paths << record.last();
        // A drive no rule maps stays as it was.
        QCOMPARE(paths.filter(QRegularExpression("^@歌库/[^/]")).size(), 2);
        QVERIFY(paths.contains("E:\\其它\\00013-朋友.dat"));
    }

    void cancelKeepsWholeRecords_data()
    {
        QTest::addColumn<bool>("replace");
        QTest::addColumn<int>("stored");
        // The one song there before plus the 1000 records already imported when the progress
        // callback is first called; the other 1500 are not imported.
        QTest::newRow("append keeps what was imported") << false << 1 + 1000;
        QTest::newRow("replace leaves the library as it was") << true << 1;
    }

    void cancelKeepsWholeRecords()
    {
        QFETCH(bool, replace);
        QFETCH(int, stored);
        storeExisting(1);
        Rows rows;
        for (int i = 1; i <= 2500; ++i)
            rows.append({QByteArray::number(i).rightJustified(5, '0'), gbk("歌"), {}, {}, {}, "D:\\x.mpg"});
        LibraryImport::Options options;
        options.file = m_home->filePath("many.DB");
        QVERIFY(ParadoxFixtures::write(options.file, ParadoxFixtures::songFields(), rows, 936));
        options.mode = replace ? LibraryImport::Mode::Replace : LibraryImport::Mode::Append;

        LibraryStore store;
        LibraryTable library(store);
        library.open();
        int calls = 0;
        // Returning false cancels. The total is part of the condition, so if run() reported
        // another number than 2500 the import would go on and the checks below would fail.
        const ImportSummary summary = LibraryImport::run(library, options, [&](int, int total) {
            ++calls;
            return total != 2500; // cancels at the first chance
        });
        // After a refusal the callback must not be called again.
        QCOMPARE(calls, 1);
        QVERIFY(summary.canceled);
        // The song there before is not an imported one: 1000 when appending, 0 when replacing,
        // where the cancelled work is undone.
        QCOMPARE(summary.imported, stored - 1);
        QCOMPARE(m_backend.storedColumn("itemno").size(), stored);
        QCOMPARE(library.recordCount(), stored);
        // The old song is still the first one in both modes, so replacing has not emptied the
        // library before the cancel.
        QCOMPARE(m_backend.storedColumn("path").first(), QStringLiteral("/old/0.mp3"));
    }

    void badInputLeavesLibraryAsItWas_data()
    {
        QTest::addColumn<QString>("kind");
        // A part of the message the user sees, enough to tell that the import failed for this
        // reason and not for another.
        QTest::addColumn<QString>("message");
        QTest::newRow("0-byte file") << "empty file" << "0 字节";
        QTest::newRow("not a Paradox table") << "text" << "不是 Paradox 表";
        QTest::newRow("bytes cut from the end") << "cut end" << "已损坏或不完整";
        QTest::newRow("bytes cut from the middle") << "cut middle" << "已损坏或不完整";
        QTest::newRow("header counts more records") << "more" << "文件头记载 1500 条记录";
        QTest::newRow("header counts fewer records") << "fewer" << "文件头只记载 500 条记录";
        QTest::newRow("table without records") << "no records" << "表里没有记录";
        QTest::newRow("no song fields") << "no song fields" << "不是歌曲表";
        QTest::newRow("locked by another program") << "locked" << "锁定";
        QTest::newRow("unreadable") << "unreadable" << "不可读";
        QTest::newRow("a folder") << "folder" << "文件夹";
        QTest::newRow("a FIFO no one writes to") << "fifo" << "不是普通文件";
        QTest::newRow("unknown code page") << "code page" << "不认识的代码页";
    }

    void badInputLeavesLibraryAsItWas()
    {
        QFETCH(QString, kind);
        QFETCH(QString, message);
        storeExisting(2);
        const QList<QStringList> before = storedRecords();

        LibraryImport::Options options;
        options.file = m_home->filePath("bad.DB");
        options.mode = LibraryImport::Mode::Replace; // the harshest: nothing may be emptied either
        // A good table of 1000 records. The damaged files are made from it, and the locked,
        // unreadable and code page cases use it as it is, so nothing but that one condition can
        // make them fail.
        const QString whole = table("thousand");
        int lock = -1;
        if (kind == "empty file") {
            QFile file(options.file);
            QVERIFY(file.open(QIODevice::WriteOnly));
        } else if (kind == "text") {
            QFile file(options.file);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(QByteArray("Itemno,Name,Language,Sing,Special,Path\n").repeated(40));
        } else if (kind == "cut end") {
            QVERIFY(ParadoxFixtures::writeCut(whole, options.file, -1, 1000));
        } else if (kind == "cut middle") {
            QVERIFY(ParadoxFixtures::writeCut(whole, options.file, 50000, 5000));
        } else if (kind == "more") {
            // The blocks still hold 1000 records; only the header's number changes, here to more
            // and in the next case to fewer than there are.
            QVERIFY(ParadoxFixtures::writeWithRecordCount(whole, options.file, 1500));
        } else if (kind == "fewer") {
            QVERIFY(ParadoxFixtures::writeWithRecordCount(whole, options.file, 500));
        } else if (kind == "no records") {
            QVERIFY(ParadoxFixtures::write(options.file, ParadoxFixtures::songFields(), {}, 936));
        } else if (kind == "no song fields") {
            QVERIFY(ParadoxFixtures::write(options.file, {{"Title", ParadoxFixtures::Alpha, 40}}, {{"x"}}, 936));
        } else if (kind == "locked") {
            options.file = whole;
            // The descriptor has to stay open until the import has run, since closing it gives up
            // the lock.
            lock = ::open(QFile::encodeName(whole).constData(), O_RDWR | O_CLOEXEC);
            // Zeroed, so the length of 0 locks to the end of the file and l_pid is 0, as
            // F_OFD_SETLK demands. An ordinary fcntl lock belongs to the process and would not
            // stand in the way of an import in this same process; this kind belongs to the open
            // file and does.
            struct flock region {};
            region.l_type = F_WRLCK;
            region.l_whence = SEEK_SET;
            QVERIFY(lock >= 0 && fcntl(lock, F_OFD_SETLK, &region) == 0);
        } else if (kind == "unreadable") {
            options.file = whole;
            // Only writing is left to the owner. The case needs a user whom permissions bind: root
            // could read the file all the same.
            QVERIFY(QFile::setPermissions(whole, QFileDevice::WriteOwner));
        } else if (kind == "folder") {
            QVERIFY(QDir().mkpath(options.file));
        } else if (kind == "fifo") {
            // An ordinary open for reading waits until someone writes, so an import that does not
            // check the kind of file first would hang here instead of failing.
            QVERIFY(mkfifo(QFile::encodeName(options.file).constData(), 0600) == 0);
        } else if (kind == "code page") {
            options.file = whole;
            options.codePage = "no-such-code-page";
        }

        LibraryStore store;
        LibraryTable library(store);
        library.open();
        // Stays empty if nothing is thrown, and the check for the message then fails, so a bad
        // file that is imported without complaint does not pass.
        QString error;
        try {
            LibraryImport::run(library, options);
        } catch (const AppError &failure) {
            error = failure.message();
        }
        if (lock >= 0)
            ::close(lock);
        QVERIFY2(error.contains(message), qPrintable(error));
        // Whole records are compared, not just their number, and the open table is checked as well
        // as the stored rows.
        QCOMPARE(storedRecords(), before);
        QCOMPARE(library.recordCount(), 2);
    }

    void previewOffersTheFirstPath()
    {
        // Without a code page and without mapping rules: the path must come out as readable GBK
        // text, still with its drive letter, while the header's 437 is reported as it stands in
        // the file.
        const LibraryImport::Preview preview = LibraryImport::preview(table("gbk437"), QString());
        QCOMPARE(preview.records, 3);
        QCOMPARE(preview.headerCodePage, 437);
        QCOMPARE(preview.firstPath, QStringLiteral("D:\\歌曲\\国语\\00012-后来.mpg"));
        // The names keep the table's own spelling, unlike the lower-case ones in the import's
        // missingFields.
        QCOMPARE(preview.fields, (QStringList{"Itemno", "Name", "Language", "Sing", "Special", "Path"}));
    }
};

// Runs on a QCoreApplication, so the test needs no display.
QTEST_GUILESS_MAIN(TestLibraryImport)
#include "tst_libraryimport.moc"
