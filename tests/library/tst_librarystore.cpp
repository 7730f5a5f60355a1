/*
 * Exercises LibraryTable, a cursor over song records, and LibraryStore, which it is built on and
 * which also looks songs up by item number. init() gives each test a fresh temporary home, and
 * most tests fill a small library there through addSong() or createLibrary(). They then drive the
 * table through moves, edits, posts and removals, and compare what it shows with the stored rows,
 * read back by a separate route. Later tests put the library under failing statements, write
 * protection, foreign locks and damaged bytes, and check both the error text and that nothing was
 * half changed. Tests that depend on the file itself skip themselves on a server backend.
 */
#include "core/AppError.h"
#include "core/SongRecord.h"
#include "library/LibraryAlias.h"
#include "library/LibraryStore.h"
#include "library/LibraryTable.h"
#include "tests/support/ErrorOf.h"
#include "tests/support/ForeignWriter.h"
#include "tests/support/LibraryBackend.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

// What only a library file does: its place, its modes, its locks and its bytes.
#define SQLITE_FILE_ONLY()                                                                         \
    do {                                                                                           \
        if (LibraryBackend::isServer())                                                            \
            QSKIP("a behaviour of an SQLite file");                                                \
    } while (false)

namespace {

// Runs statements on the library file through a connection of its own, as another
// program would.
void sideStatement(const QString &file, const QString &sql)
{
    {
        // The inner block ends the lives of the query and the database handle before
        // removeDatabase(); Qt wants no handle left on a connection being removed. The name "side"
        // is shared by the helpers here, so each must release it before the next one adds it
        // again.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("side"));
        db.setDatabaseName(file);
        // QVERIFY returns from the function it stands in, which is this helper: a failure is
        // recorded, but the calling test goes on with its next line.
        QVERIFY(db.open());
        QSqlQuery query(db);
        QVERIFY2(query.exec(sql), qPrintable(query.lastError().text()));
    }
    QSqlDatabase::removeDatabase(QStringLiteral("side"));
}

// Reads one column of play past the store, in rowid order, so rows come out in the order they were
// added. The column name is pasted into the statement because SQL cannot bind an identifier. A
// file that cannot be opened or an unknown column gives an empty list, the same as a table without
// rows.
QStringList storedColumnOf(const QString &file, const QString &column)
{
    QStringList values;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("side"));
        db.setDatabaseName(file);
        // Connect options take effect at open(), so they must be set before it. Read-only also
        // means that a missing file is not created by looking at it.
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        if (db.open()) {
            QSqlQuery query(db);
            query.exec(QStringLiteral("SELECT %1 FROM play ORDER BY rowid").arg(column));
            while (query.next())
                values << query.value(0).toString();
        }
    }
    QSqlDatabase::removeDatabase(QStringLiteral("side"));
    return values;
}

QString journalMode(const QString &file)
{
    QString mode;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("side"));
        db.setDatabaseName(file);
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        QSqlQuery query(db);
        if (db.open() && query.exec(QStringLiteral("PRAGMA journal_mode")) && query.next())
            mode = query.value(0).toString();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("side"));
    return mode;
}

// Fingerprints the whole content, so that a test can show that not one byte changed between two
// moments. An unreadable file gives an empty array, which differs from the hash of an empty file.
QByteArray fileHash(const QString &file)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

// Replaces the content of an existing file, since WriteOnly truncates. The directory must exist
// already, so callers run mkpath() first. The bytes are flushed when f goes out of scope, before
// the caller goes on.
void writeFile(const QString &file, const QByteArray &bytes)
{
    QFile f(file);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// Appends and posts a record as the song manager does.
void addSong(LibraryTable &table, const QString &path, const QString &language = QStringLiteral("国语"))
{
    // The number is taken before append(), while the table holds just its stored records. It goes
    // into two fields: for the first song "/m/a.mp3", itemno becomes "00001" and name becomes
    // "00001-a.mp3", which is what later comparisons expect.
    const QString number = SongRules::itemNumberText(table.nextItemNumber());
    table.last();
    table.append();
    table.setFieldValue("itemno", number);
    table.setFieldValue("name", SongRules::displayName(number, path));
    table.setFieldValue("language", language);
    table.setFieldValue("sing", QStringLiteral("未知"));
    table.setFieldValue("special", QStringLiteral("未知"));
    table.setFieldValue("path", path);
    table.post();
}

// Walks the table itself, so the cursor is moved and left at eof on the last record. A test that
// cares about its position must move again afterwards. Being a move, first() would also post a
// changed pending record.
QStringList namesInOrder(LibraryTable &table)
{
    QStringList names;
    for (table.first(); !table.eof(); table.next())
        names << table.fieldValue("name");
    return names;
}

// A field of the first record a lookup by item number found; empty text when it found none.
QString firstField(const QList<SongRecord> &found, SongRecord::Field field)
{
    // first() must not be called on an empty list. The guard turns a lookup that found nothing
    // into a failed comparison instead of a crash.
    return found.isEmpty() ? QString() : found.first()[field];
}


} // namespace

// Each private slot is a test, and one with a partner ending in _data runs once per row that the
// partner adds. init() runs before every such run, so no row sees the library of the row before
// it.
class TestLibraryStore : public QObject {
    Q_OBJECT
private:
    // Owns the directory that everything is written under. It is a pointer so that init() can put
    // a new directory in its place, which deletes the old one with its content.
    std::unique_ptr<QTemporaryDir> m_home;
    // Where the library file is expected when no alias file points elsewhere. A test that
    // redirects the library must set this again before using it in checks.
    QString m_file;
    LibraryBackend m_backend;

    // Goes through the backend and not through the table under test, so the same check works for a
    // file and for a server and shows what was really stored.
    QStringList storedColumn(const QString &column) { return m_backend.storedColumn(column); }

    QString dataDir() const { return m_home->filePath("data/vanto/player"); }

    // The library with the given paths, left closed.
    void createLibrary(const QStringList &paths)
    {
        // The store is declared before the table built on it, so it is destroyed after it. With
        // both gone on return, a test can change the file's mode, permissions or bytes without an
        // open connection in the way. Songs are numbered from 00001 in the order of paths.
        LibraryStore tableStore;
        LibraryTable table(tableStore);
        table.open();
        for (const QString &path : paths)
            addSong(table, path);
        table.close();
    }

private slots:
    // The directory must exist before the backend is pointed at it, and m_file depends on m_home.
    // When a check here fails, QTest does not run the test that was to follow.
    void init()
    {
        m_home = std::make_unique<QTemporaryDir>();
        QVERIFY(m_home->isValid());
        QVERIFY2(m_backend.useHome(m_home->path()), qPrintable(m_backend.errorString()));
        m_file = dataDir() + "/play.db";
    }

    void defaultDirectoryHoldsNewEmptyTable()
    {
        // A macro does the skipping because QSKIP returns from the function it is written in;
        // inside a helper function it would merely return to the test, which would then run on.
        SQLITE_FILE_ONLY();
        // Constructing neither the store nor the table creates anything; the file appears with
        // open(). That is checked from both sides, here and right after the call.
        QVERIFY(!QFileInfo::exists(m_file));
        LibraryStore tableStore;
        LibraryTable table(tableStore);
        table.open();
        QVERIFY(QFileInfo::exists(m_file));
        QVERIFY(table.isActive());
        QCOMPARE(table.recordCount(), 0);
        // An empty table has no current record: its number is 0, bof and eof hold at once, and
        // reading a field gives empty text instead of an error.
        QCOMPARE(table.recordNumber(), 0);
        QVERIFY(table.eof());
        QVERIFY(table.bof());
        QCOMPARE(table.fieldValue("name"), QString());
        table.first();
        QVERIFY(table.eof());
        table.close();
        QCOMPARE(storedColumn("sql"), QStringList()); // play holds no column "sql"
        QStringList indexes;
        {
            QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "side");
            db.setDatabaseName(m_file);
            QVERIFY(db.open());
            QSqlQuery query(db);
            QVERIFY(query.exec("PRAGMA index_list(play)"));
            // A unique index would be listed with a "!" after its name, for example "play_path!",
            // and so fail the comparison below. The list is sorted first, so that the order in
            // which SQLite reports indexes does not matter.
            while (query.next())
                indexes << query.value("name").toString() + (query.value("unique").toInt() ? "!" : "");
            QVERIFY(query.exec("PRAGMA user_version"));
            QVERIFY(query.next());
            QCOMPARE(query.value(0).toInt(), 7);
        }
        QSqlDatabase::removeDatabase("side");
        indexes.sort();
        QCOMPARE(indexes, (QStringList{"play_itemno", "play_path"})); // neither unique
    }

    void aliasFileNamesTheDirectory()
    {
        SQLITE_FILE_ONLY();
        // The name holds Chinese characters and a space, so the path has to survive being written
        // as UTF-8 and read back from the ini file whole.
        const QString libraryDir = m_home->filePath("库 目录");
        QVERIFY(QDir().mkpath(libraryDir));
        QVERIFY(QDir().mkpath(m_home->filePath("config/vanto")));
        writeFile(m_home->filePath("config/vanto/databases.ini"),
                  "[player]\npath=" + libraryDir.toUtf8() + "\n");
        QCOMPARE(LibraryAlias::playerDirectory(), libraryDir);
        createLibrary({"/m/a.mp3"});
        // The file is named explicitly, as m_file still points at the default place. The check
        // after it makes sure that the default directory was not created on the side.
        QCOMPARE(storedColumnOf(libraryDir + "/play.db", "path"), QStringList{"/m/a.mp3"});
        QVERIFY(!QFileInfo::exists(dataDir()));
    }

    void appendedRecordsKeepOrder()
    {
        LibraryStore tableStore;
        LibraryTable table(tableStore);
        table.open();
        addSong(table, "/m/a.mp3");
        addSong(table, "/m/b.mp3");
        addSong(table, "/m/c.mp3");
        QCOMPARE(namesInOrder(table), (QStringList{"00001-a.mp3", "00002-b.mp3", "00003-c.mp3"}));
        QCOMPARE(table.recordCount(), 3);

        // On the first record bof holds, and prior() leaves the cursor at number 1 without an
        // error.
        table.first();
        QVERIFY(table.bof());
        QCOMPARE(table.recordNumber(), 1);
        table.prior();
        QVERIFY(table.bof());
        QCOMPARE(table.recordNumber(), 1);
        table.next();
        QVERIFY(!table.bof());
        QVERIFY(!table.eof());
        QCOMPARE(table.recordNumber(), 2);
        table.last();
        QCOMPARE(table.recordNumber(), 3);
        QCOMPARE(table.fieldValue("path"), "/m/c.mp3");
        // Stepping past the end sets eof but keeps the last record current, so the number stays 3.
        // A prior() from there therefore goes to record 2, not back to 3.
        table.next();
        QVERIFY(table.eof());
        QCOMPARE(table.recordNumber(), 3);
        table.prior();
        QVERIFY(!table.eof());
        QCOMPARE(table.recordNumber(), 2);
    }

    void justOpenedStandsOnFirstRecord()
    {
        createLibrary({"/m/a.mp3", "/m/b.mp3"});
        LibraryStore tableStore;
        LibraryTable table(tableStore);
        table.open();
        QCOMPARE(table.recordNumber(), 1);
        QVERIFY(table.bof());
        QVERIFY(!table.eof());
        // Moves away from the first record, so that a second open() which reset the cursor would
        // be noticed: it would show 1 instead of 2.
        table.last();
        table.open(); // already open: nothing happens
        QCOMPARE(table.recordNumber(), 2);
    }

    void appendNotCountedUntilPosted()
    {
        createLibrary({"/m/a.mp3"});
        LibraryStore tableStore;
        LibraryTable table(tableStore);
        table.open();
        // The pending record is already readable through fieldValue() but stays out of the count.
        // After post() the count goes from 1 to 2 and the cursor stands on the new record, number
        // 2.
        table.append();
        table.setFieldValue("path", "/m/new.mp3");
        QCOMPARE(table.recordCount(), 1);
        QCOMPARE(table.fieldValue("path"), "/m/new.mp3");
        table.post();
        QCOMPARE(table.recordCount(), 2);
        QCOMPARE(table.recordNumber(), 2);
        QCOMPARE(storedColumn("path"), (QStringList{"/m/a.mp3", "/m/new.mp3"}));
    }

    void moveStoresPendingModifiedRecord()
    {
        createLibrary({"/m/a.mp3"});
        LibraryStore tableStore;
        LibraryTable table(tableStore);
        table.open();
        table.append();
        table.setFieldValue("path", "/m/b.mp3");
        // A move posts a pending record that has been changed, so the row is stored without an
        // explicit post(). An untouched one is dropped instead, which is why the count below stays
        // at 2 and not 3.
        table.first();
        QCOMPARE(storedColumn("path"), (QStringList{"/m/a.mp3", "/m/b.mp3"}));
        table.append(); // unmodified: a move drops it
        table.last();
        QCOMPARE(table.recordCount(), 2);
    }

    void pendingRecordDiscarded_data()
    {
        QTest::addColumn<QString>("by");
        QTest::newRow("by remove") << "remove";
        QTest::newRow("by close") << "close";
        QTest::newRow("by cancel") << "cancel";
    }
    void pendingRecordDiscarded()
    {
        QFETCH(QString, by);
        createLibrary({"/m/a.mp3", "/m/b.mp3"});
        LibraryStore tableStore;
        LibraryTable table(tableStore);
        table.open();
        table.append();
        table.setFieldValue("path", "/m/pending.mp3");
        // After close() there is no cursor position to keep, so this case reopens the table and
        // checks just the count and the stored rows. The other two ways leave the table open on
        // the record that was current before append().
        if (by == "close") {
            table.close();
            table.open();
        } else {
            by == "remove" ? table.remove() : table.cancel();
            QCOMPARE(table.recordNumber(), 1); // the record it stood on stays
        }
        QCOMPARE(table.recordCount(), 2);
        QCOMPARE(storedColumn("path"), (QStringList{"/m/a.mp3", "/m/b.mp3"}));
    }

    void editChangesCurrentRecord()
    {
        createLibrary({"/m/a.mp3", "/m/b.mp3", "/m/c.mp3"});
        LibraryStore tableStore;
        LibraryTable table(tableStore);
        table.open();
        // The middle record is edited, so that the stored column shows a neighbour on either side
        // keeping its value. The field is also addressed as "Sing", in other case than the column.
        table.next();
        table.edit();
        QCOMPARE(table.fieldValue("path"), "/m/b.mp3");
        table.setFieldValue("Sing", QStringLiteral("邓丽君"));
        table.post();
        QCOMPARE(table.recordNumber(), 2);
        QCOMPARE(table.recordCount(), 3);
        QCOMPARE(storedColumn("sing"),
                 (QStringList{QStringLiteral("未知"), QStringLiteral("邓丽君"), QStringLiteral("未知")}));
    }

    void cancelledEditIsNeverStored()
    {
        createLibrary({"/m/a.mp3", "/m/b.mp3"});
        LibraryStore tableStore;
        LibraryTable table(tableStore);
        table.open();
        // cancel() must both restore the shown value and end the pending state. The second part
        // shows at the move that follows: were the edit still pending, next() would store
        // "/m/changed.mp3".
        table.edit();
        table.setFieldValue("path", "/m/changed.mp3");
        table.cancel();
        QCOMPARE(table.fieldValue("path"), "/m/a.mp3");
        table.next(); // a move would post a pending record
        QCOMPARE(storedColumn("path"), (QStringList{"/m/a.mp3", "/m/b.mp3"}));
    }

    void editOnEmptyTableBeginsNewRecord()
    {
        LibraryStore tableStore;
        LibraryTable table(tableStore);
        table.open();
        // With no record to change, edit() acts like append(): the post stores a first record, and
        // the cursor then stands on number 1.
        table.edit();
        table.setFieldValue("path", "/m/a.mp3");
        table.post();
        QCOMPARE(table.recordCount(), 1);
        QCOMPARE(table.recordNumber(), 1);
    }

    void removeMovesToFollowingRecord_data()
    {
        QTest::addColumn<int>("removed");
        QTest::addColumn<int>("numberAfter");
        QTest::addColumn<QString>("currentAfter");
        // After a removal the following record takes over the position: removing 2 of 3 leaves
        // number 2, now c.mp3. Where nothing follows, the cursor falls back: removing 3 leaves
        // number 2, which is b.mp3.
        QTest::newRow("first") << 1 << 1 << "/m/b.mp3";
        QTest::newRow("middle") << 2 << 2 << "/m/c.mp3";
        QTest::newRow("last") << 3 << 2 << "/m/b.mp3";
    }
    void removeMovesToFollowingRecord()
    {
        QFETCH(int, removed);
        QFETCH(int, numberAfter);
        QFETCH(QString, currentAfter);
        createLibrary({"/m/a.mp3", "/m/b.mp3", "/m/c.mp3"});
        LibraryStore tableStore;
        LibraryTable table(tableStore);
        table.open();
        // The table opens on record 1, so removed - 1 steps are needed: none for the first record,
        // two for the third.
        for (int i = 1; i < removed; ++i)
            table.next();
        table.remove();
        QCOMPARE(table.recordCount(), 2);
        QCOMPARE(table.recordNumber(), numberAfter);
        QCOMPARE(table.fieldValue("path"), currentAfter);
        QCOMPARE(storedColumn("path").size(), 2);
    }

    void removeOnEmptyTableThrows()
    {
        LibraryStore tableStore;
        LibraryTable table(tableStore);
        table.open();
        // Without a record there is nothing to remove, and that is an error. A pending new record
        // changes this: remove() then discards it and does not throw, even though the table is
        // still empty.
        QVERIFY(!errorOf([&] { table.remove(); }).isEmpty());
        table.append();
        table.remove(); // only drops the new record
        QCOMPARE(table.recordCount(), 0);
    }

    void closedTableThrows()
    {
        LibraryStore tableStore;
        LibraryTable table(tableStore);
        QVERIFY(!table.isActive());
        // A closed table is not opened on demand; moves, append() and even the count report an
        // error.
        QVERIFY(!errorOf([&] { table.first(); }).isEmpty());
        QVERIFY(!errorOf([&] { table.next(); }).isEmpty());
        QVERIFY(!errorOf([&] { table.append(); }).isEmpty());
        QVERIFY(!errorOf([&] { table.recordCount(); }).isEmpty());
    }

    void emptyTableRemovesAll_data()
    {
        QTest::addColumn<bool>("closedFirst");
        QTest::newRow("closed") << true;
        QTest::newRow("open") << false;
    }
    void emptyTableRemovesAll()
    {
        QFETCH(bool, closedFirst);
        createLibrary({"/m/a.mp3", "/m/b.mp3"});
        LibraryStore tableStore;
        LibraryTable table(tableStore);
        table.open();
        if (closedFirst)
            table.close();
        // Works on a closed table as well as an open one. The open() further down is needed by the
        // closed case and does nothing in the other, so both end with the same checks.
        table.emptyTable();
        QCOMPARE(storedColumn("path"), QStringList());
        table.open();
        QCOMPARE(table.recordCount(), 0);
        QCOMPARE(table.recordNumber(), 0);
        QVERIFY(table.eof());
    }

    void fieldNamesIgnoreCase()
    {
        createLibrary({"/m/a.mp3"});
        LibraryStore tableStore;
        LibraryTable table(tableStore);
        table.open();
        QCOMPARE(table.fieldValue("PATH"), "/m/a.mp3");
        QCOMPARE(table.fieldValue("Name"), "00001-a.mp3");
        // An unknown field name is an error and not empty text, so a misspelt name cannot pass for
        // an empty field.
        QVERIFY(!errorOf([&] { table.fieldValue("album"); }).isEmpty());
        QVERIFY(!errorOf([&] { table.setFieldValue("path", "x"); }).isEmpty()); // not editing
    }

    void writesCutToFieldSize_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("stored");
        // Values too long for a field are shortened at a character boundary, from the end: three
        // characters of language become two, eleven of sing become ten, twelve digits of itemno
        // become ten. The "odd" row mixes a one-byte letter with wider characters, where a cut by
        // bytes could fall inside one.
        QTest::newRow("language") << "language" << QStringLiteral("闽南话") << QStringLiteral("闽南");
        QTest::newRow("language odd") << "language" << QStringLiteral("a闽南") << QStringLiteral("a闽");
        QTest::newRow("singer") << "sing" << QStringLiteral("一二三四五六七八九十甲") << QStringLiteral("一二三四五六七八九十");
        QTest::newRow("itemno") << "itemno" << "123456789012" << "1234567890";
        // One slash and 999 letters make 1000 bytes, which must be stored without a cut.
        const QString longPath = "/" + QString(999, QLatin1Char('p'));
        QTest::newRow("path of 1000 bytes whole") << "path" << longPath << longPath;
        // Quotes of both kinds and a line break would disturb a value pasted into statement text;
        // the path must come back exactly as given.
        const QString odd = QStringLiteral("/歌曲/\"引号\" 'x' 空 格\n换行.mp3");
        QTest::newRow("path with quotes, spaces, newline") << "path" << odd << odd;
    }
    void writesCutToFieldSize()
    {
        QFETCH(QString, field);
        QFETCH(QString, value);
        QFETCH(QString, stored);
        {
            // The inner block closes the first table and store, so the value read afterwards comes
            // from storage and not from memory. The cut already shows before post(), right after
            // setFieldValue().
            LibraryStore tableStore;
            LibraryTable table(tableStore);
            table.open();
            table.append();
            table.setFieldValue(field, value);
            QCOMPARE(table.fieldValue(field), stored);
            table.post();
        }
        LibraryStore reopenedStore;
        LibraryTable reopened(reopenedStore);
        reopened.open();
        QCOMPARE(reopened.fieldValue(field), stored);
        QCOMPARE(storedColumn(field), QStringList{stored});
    }

    void persistsAcrossReopen()
    {
        const QStringList paths{QStringLiteral("/歌/月亮代表我的心.mp3"), "/m/it's \"x\".wav",
                                "/m/line\nbreak.avi"};
        createLibrary(paths);
        LibraryStore tableStore;
        LibraryTable table(tableStore);
        table.open();
        QStringList read;
        for (table.first(); !table.eof(); table.next())
            read << table.fieldValue("path");
        QCOMPARE(read, paths);
        QCOMPARE(namesInOrder(table).first(), QStringLiteral("00001-月亮代表我的心.mp3"));
    }

    void nextItemNumberStaysUniqueAfterRemove()
    {
        LibraryStore tableStore;
        LibraryTable table(tableStore);
        table.open();
        // The next number is one above the highest present, or 1 in an empty table, and gaps are
        // not filled. With 00002 and 00003 left after the first removal it is 4; d.mp3 takes 4 and
        // goes again, so 4 is offered once more.
        QCOMPARE(table.nextItemNumber(), 1);
        addSong(table, "/m/a.mp3");
        addSong(table, "/m/b.mp3");
        addSong(table, "/m/c.mp3");
        table.first();
        table.remove();
        QCOMPARE(table.nextItemNumber(), 4); // a count + 1 would give 3 again
        addSong(table, "/m/d.mp3");
        table.last();
        table.remove(); // the highest goes: its number may come again, no other has it
        QCOMPARE(table.nextItemNumber(), 4);
        QStringList numbers;
        for (table.first(); !table.eof(); table.next())
            numbers << table.fieldValue("itemno");
        QCOMPARE(numbers, (QStringList{"00002", "00003"}));
    }

    void lookupAfterRemoveAndRenumbering()
    {
        createLibrary({"/m/a.mp3", "/m/b.mp3", "/m/c.mp3"});
        LibraryStore tableStore;
        LibraryTable table(tableStore);
        table.open();
        // Removing the first record makes b.mp3 current, so the edit() that follows needs no move.
        // The highest number left is 3, which is why b.mp3 is renumbered to 00004.
        table.remove(); // a.mp3 (00001)
        // Saving b again renumbers it, as the song manager does.
        table.edit();
        const QString number = SongRules::itemNumberText(table.nextItemNumber());
        table.setFieldValue("itemno", number);
        table.setFieldValue("name", SongRules::displayName(number, table.fieldValue("path")));
        table.post();
        QCOMPARE(number, "00004");

        LibraryStore lookup;
        // itemNumberOf() takes the number back out of a display name. The lookup runs on a store
        // of its own, so it finds what was posted and not what the table merely shows.
        QList<SongRecord> found = lookup.findByItemNumber(SongRules::itemNumberOf("00004-b.mp3"));
        QCOMPARE(found.size(), 1);
        QCOMPARE(firstField(found, SongRecord::Path), "/m/b.mp3");
        QCOMPARE(firstField(found, SongRecord::Name), "00004-b.mp3");

        // The number b.mp3 gave up finds nothing: the result is an empty list and no error.
        found = lookup.findByItemNumber("00002");
        QCOMPARE(found.size(), 0);
        QCOMPARE(firstField(found, SongRecord::Name), QString());

        found = lookup.findByItemNumber("00003");
        QCOMPARE(firstField(found, SongRecord::Path), "/m/c.mp3");
    }

    void lookupGivesFirstOfSameNumber()
    {
        LibraryStore tableStore;
        LibraryTable table(tableStore);
        table.open();
        for (const QString path : {"/m/a.mp3", "/m/b.mp3"}) {
            table.append();
            // The number is set by hand, since nextItemNumber() would not give the same one twice.
            // The second post is accepted because the index on itemno is not unique; the lookup
            // returns both records, the one stored first in front.
            table.setFieldValue("itemno", "00007");
            table.setFieldValue("path", path);
            table.post();
        }
        LibraryStore lookup;
        const QList<SongRecord> found = lookup.findByItemNumber("00007");
        QCOMPARE(found.size(), 2);
        QCOMPARE(firstField(found, SongRecord::Path), "/m/a.mp3");
    }

    void lookupDoesNotBlockChanges()
    {
        createLibrary({"/m/a.mp3"});
        // This store stays alive until the test ends, so a read it left unfinished would still be
        // there while the table adds and removes records.
        LibraryStore lookup;
        QCOMPARE(firstField(lookup.findByItemNumber("00001"), SongRecord::Path), "/m/a.mp3");
        LibraryStore tableStore;
        LibraryTable table(tableStore);
        table.open();
        addSong(table, "/m/b.mp3");
        table.first();
        table.remove();
        QCOMPARE(storedColumn("path"), QStringList{"/m/b.mp3"});
    }

    void databaseConnectLeavesTableAlone()
    {
        SQLITE_FILE_ONLY();
        createLibrary({"/m/a.mp3"});
        LibraryStore tableStore;
        LibraryTable table(tableStore);
        LibraryStore database;
        // Connecting one store neither opens a table on another nor, when disconnected, takes the
        // current record from it. The file name remains available after disconnect().
        database.connect();
        QVERIFY(database.isConnected());
        QVERIFY(!table.isActive());
        table.open();
        table.last();
        database.disconnect();
        QCOMPARE(table.fieldValue("path"), "/m/a.mp3");
        QCOMPARE(database.fileName(), m_file);
    }

    void bulkInsertInOneTransaction()
    {
        LibraryStore tableStore;
        LibraryTable table(tableStore);
        table.open();
        addSong(table, "/m/kept.mp3");
        // Between beginBulk() and its end, each post counts in the table at once but is not final:
        // 1 + 50 gives 51, and the rollback brings both the table and the storage back to 1.
        table.beginBulk();
        for (int i = 0; i < 50; ++i)
            addSong(table, QStringLiteral("/m/%1.mp3").arg(i));
        QCOMPARE(table.recordCount(), 51);
        table.rollbackBulk();
        QCOMPARE(table.recordCount(), 1);
        QCOMPARE(storedColumn("path"), QStringList{"/m/kept.mp3"});
        table.beginBulk();
        for (int i = 0; i < 50; ++i)
            addSong(table, QStringLiteral("/m/%1.mp3").arg(i));
        table.commitBulk();
        QCOMPARE(storedColumn("path").size(), 51);
        // 51 songs are stored, so the next number is 52. The numbers given out in the rolled-back
        // run were not used up; otherwise this would be higher.
        QCOMPARE(table.nextItemNumber(), 52);
    }

    // A failing change leaves the file and what the table shows as they were.
    void failedPostChangesNothing_data()
    {
        QTest::addColumn<bool>("appending");
        QTest::newRow("append") << true;
        QTest::newRow("edit") << false;
    }
    void failedPostChangesNothing()
    {
        QFETCH(bool, appending);
        createLibrary({"/m/a.mp3", "/m/b.mp3"});
        // Set up after createLibrary(), whose own inserts would be refused otherwise. Both kinds
        // of statement are refused, so the two rows of the test share this setup.
        QVERIFY2(m_backend.refuse("INSERT", "disk says no") && m_backend.refuse("UPDATE", "disk says no"),
                 qPrintable(m_backend.errorString()));
        const QStringList before = storedColumn("path");
        LibraryStore tableStore;
        LibraryTable table(tableStore);
        table.open();
        if (appending)
            table.append();
        else
            table.edit();
        table.setFieldValue("path", "/m/new.mp3");
        const QString error = errorOf([&] { table.post(); });
        QVERIFY2(error.startsWith(QStringLiteral("无法保存歌曲记录")), qPrintable(error));
        QVERIFY(error.contains("disk says no"));
        QCOMPARE(table.fieldValue("path"), "/m/new.mp3"); // still pending
        // A move first posts the pending record. As that fails again, the error comes out of
        // next() and the cursor stays, so the user's input is not lost by moving on.
        QVERIFY(!errorOf([&] { table.next(); }).isEmpty()); // the move posts again and fails
        QCOMPARE(table.recordNumber(), 1);                  // and does not happen
        QCOMPARE(table.recordCount(), 2);
        QCOMPARE(storedColumn("path"), before);
        table.close(); // drops the pending record
        table.open();
        QCOMPARE(namesInOrder(table), (QStringList{"00001-a.mp3", "00002-b.mp3"}));
    }

    void failedRemoveAndEmptyChangeNothing()
    {
        createLibrary({"/m/a.mp3", "/m/b.mp3"});
        QVERIFY2(m_backend.refuse("DELETE", "kept"), qPrintable(m_backend.errorString()));
        LibraryStore tableStore;
        LibraryTable table(tableStore);
        table.open();
        table.next();
        // The failed removal must leave the cursor on record 2 with its fields readable, and the
        // failed emptyTable() must leave count and position. emptyTable() is tried again on the
        // closed table, as it also works in that state.
        QVERIFY(errorOf([&] { table.remove(); }).startsWith(QStringLiteral("无法删除歌曲记录")));
        QCOMPARE(table.recordNumber(), 2);
        QCOMPARE(table.fieldValue("path"), "/m/b.mp3");
        QVERIFY(errorOf([&] { table.emptyTable(); }).startsWith(QStringLiteral("无法清空歌单")));
        QCOMPARE(table.recordCount(), 2);
        QCOMPARE(table.recordNumber(), 2);
        table.close();
        QVERIFY(!errorOf([&] { table.emptyTable(); }).isEmpty());
        QCOMPARE(storedColumn("path"), (QStringList{"/m/a.mp3", "/m/b.mp3"}));
    }

    // A library marked read-only is read as it is: nothing is written into the file or
    // created beside it.
    void readOnlyDatabaseRefusesPost_data()
    {
        QTest::addColumn<bool>("directory"); // the directory is marked, else the file
        QTest::addColumn<QString>("journal");
        QTest::addColumn<QString>("aliasDirectory"); // empty: the default directory
        QTest::newRow("file") << false << "wal" << QString();
        QTest::newRow("file, older rollback journal") << false << "delete" << QString();
        QTest::newRow("directory") << true << "wal" << QString();
        QTest::newRow("directory, older rollback journal") << true << "delete" << QString();
        // In a URI, which SQLite accepts as a file name, "#", "?" and "%" have meanings of their
        // own. A path put into one without escaping would be cut short or point elsewhere.
        QTest::newRow("file in a directory named with #, ?, % and spaces")
            << false << "wal" << QStringLiteral("歌 #1? 100%");
    }
    void readOnlyDatabaseRefusesPost()
    {
        SQLITE_FILE_ONLY();
        QFETCH(bool, directory);
        QFETCH(QString, journal);
        QFETCH(QString, aliasDirectory);
        QString libraryDir = dataDir();
        if (!aliasDirectory.isEmpty()) {
            libraryDir = m_home->filePath(aliasDirectory);
            // The later checks and the expected error text use m_file, so it has to follow the
            // library to the alias directory.
            m_file = libraryDir + "/play.db";
            QVERIFY(QDir().mkpath(libraryDir));
            QVERIFY(QDir().mkpath(m_home->filePath("config/vanto")));
            writeFile(m_home->filePath("config/vanto/databases.ini"),
                      "[player]\npath=" + libraryDir.toUtf8() + "\n");
            QCOMPARE(LibraryAlias::playerDirectory(), libraryDir);
        }
        createLibrary({"/m/a.mp3"});
        // A new library is already in WAL mode, so just the older mode has to be set, while the
        // file can still be written.
        if (journal != "wal")
            sideStatement(m_file, "PRAGMA journal_mode=" + journal);
        // A protected directory leaves the file itself writable but lets nothing be created beside
        // it, such as the -wal and -shm files that SQLite uses in WAL mode.
        const QString marked = directory ? libraryDir : m_file;
        const auto permissions = QFile::permissions(marked);
        QVERIFY(QFile::setPermissions(marked, permissions & ~(QFileDevice::WriteOwner | QFileDevice::WriteUser
                                                              | QFileDevice::WriteGroup | QFileDevice::WriteOther)));
        const QByteArray before = fileHash(m_file);
        {
            LibraryStore tableStore;
            LibraryTable table(tableStore);
            table.open();
            QCOMPARE(table.fieldValue("path"), "/m/a.mp3");
            table.append();
            table.setFieldValue("path", "/m/b.mp3");
            const QString error = errorOf([&] { table.post(); });
            QVERIFY2(error.startsWith(QStringLiteral("无法保存歌曲记录（歌曲库 %1）: 歌曲库只读 (").arg(m_file)),
                     qPrintable(error));
            QVERIFY2(error.contains("readonly"), qPrintable(error));
            // The first remove() drops the pending record without touching the file, so it
            // succeeds. The second meets a stored record and has to be refused, with the count
            // still 1.
            table.remove();
            QCOMPARE(table.recordCount(), 1);
            QVERIFY(!errorOf([&] { table.remove(); }).isEmpty());
            QCOMPARE(table.recordCount(), 1);
            LibraryStore lookup;
            QCOMPARE(firstField(lookup.findByItemNumber("00001"), SongRecord::Path), "/m/a.mp3");
            table.close();
        }
        // Compared after the block has closed the table and both stores, so a write at closing
        // time would be caught too. The directory listing then shows that no log or journal was
        // left.
        QCOMPARE(fileHash(m_file), before);
        QCOMPARE(QDir(libraryDir).entryList(QDir::Files | QDir::Hidden), QStringList{"play.db"});
        // Write access is given back before the mode is read, because a plain connection to a WAL
        // file may need to create its -shm file. The temporary directory could not be deleted with
        // its content otherwise either.
        QVERIFY(QFile::setPermissions(marked, permissions));
        QCOMPARE(journalMode(m_file), journal);
    }

    // The library is kept in write-ahead-log mode; an older file is switched when the
    // store first opens it for writing, and keeps its songs.
    void keptInWriteAheadLogMode_data()
    {
        QTest::addColumn<bool>("older");
        QTest::newRow("new library") << false;
        QTest::newRow("older library in rollback-journal mode") << true;
    }
    void keptInWriteAheadLogMode()
    {
        SQLITE_FILE_ONLY();
        QFETCH(bool, older);
        createLibrary({"/m/a.mp3", "/m/b.mp3"});
        if (older) {
            sideStatement(m_file, "PRAGMA journal_mode=DELETE");
            // Makes sure the older state was really reached; without it, the check for "wal" after
            // open() would prove nothing.
            QCOMPARE(journalMode(m_file), "delete");
        }
        LibraryStore tableStore;
        LibraryTable table(tableStore);
        table.open();
        QCOMPARE(journalMode(m_file), "wal");
        QCOMPARE(namesInOrder(table), (QStringList{"00001-a.mp3", "00002-b.mp3"}));
        addSong(table, "/m/c.mp3");
        table.close();
        // The last connection folds the log back into the file and removes it.
        QCOMPARE(QDir(dataDir()).entryList(QDir::Files | QDir::Hidden), QStringList{"play.db"});
        QCOMPARE(storedColumn("path"), (QStringList{"/m/a.mp3", "/m/b.mp3", "/m/c.mp3"}));
    }

    // Another program holding the write lock for a short while: reads go on at once,
    // writes wait for it and then succeed after its change.
    void shortWriteLockIsWaitedOut_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QStringList>("storedAfter");
        const QString foreign = ForeignWriter::path;
        QTest::newRow("open the table") << "open" << QStringList{"/m/a.mp3", "/m/b.mp3", foreign};
        QTest::newRow("look up a song") << "lookup" << QStringList{"/m/a.mp3", "/m/b.mp3", foreign};
        // The foreign row comes before c.mp3 because the post waits for the other program to
        // commit and gets its rowid after it. For the same reason "empty" ends with no rows at
        // all: the foreign one is already there when the deletion runs.
        QTest::newRow("post a new record") << "append" << QStringList{"/m/a.mp3", "/m/b.mp3", foreign, "/m/c.mp3"};
        QTest::newRow("post an edit") << "edit" << QStringList{"/m/edited.mp3", "/m/b.mp3", foreign};
        QTest::newRow("remove") << "remove" << QStringList{"/m/b.mp3", foreign};
        QTest::newRow("empty") << "empty" << QStringList{};
        QTest::newRow("bulk") << "bulk" << QStringList{"/m/a.mp3", "/m/b.mp3", foreign, "/m/0.mp3", "/m/1.mp3"};
    }
    void shortWriteLockIsWaitedOut()
    {
        SQLITE_FILE_ONLY();
        QFETCH(QString, operation);
        QFETCH(QStringList, storedAfter);
        createLibrary({"/m/a.mp3", "/m/b.mp3"});
        const bool reads = operation == "open" || operation == "lookup";
        LibraryStore tableStore;
        LibraryTable table(tableStore);
        // Writers open the table before the lock is taken, so that the wait falls on the operation
        // being tested and not on the opening.
        if (!reads)
            table.open();
        // Readers never wait: their lock is held until they are done. Writers find it
        // let go by the other program's timer.
        ForeignWriter writer(m_file, reads ? -1 : 300);
        QVERIFY2(writer.locked(), qPrintable(writer.error()));
        if (operation == "open") {
            table.open();
            // The foreign row is written but not committed, so a reader in WAL mode sees the
            // library as it was last committed, with two songs.
            QCOMPARE(namesInOrder(table), (QStringList{"00001-a.mp3", "00002-b.mp3"}));
        } else if (operation == "lookup") {
            LibraryStore lookup;
            QCOMPARE(firstField(lookup.findByItemNumber("00002"), SongRecord::Path), "/m/b.mp3");
        } else if (operation == "append") {
            addSong(table, "/m/c.mp3");
        } else if (operation == "edit") {
            table.edit();
            table.setFieldValue("path", "/m/edited.mp3");
            table.post();
        } else if (operation == "remove") {
            table.remove();
        } else if (operation == "empty") {
            table.emptyTable();
        } else {
            table.beginBulk();
            addSong(table, "/m/0.mp3");
            addSong(table, "/m/1.mp3");
            table.commitBulk();
        }
        // Tells waiting from not waiting: a reader must finish while the lock is still held, and a
        // writer can finish only after the timer has let it go.
        QCOMPARE(writer.released(), !reads);
        // For the reading cases this is where the foreign change is let through, so its row is
        // expected in storedAfter there too.
        writer.release();
        QCOMPARE(storedColumn("path"), storedAfter);
    }

    // A lock held past the wait is reported, naming the file and the reason; the change
    // is not half made and can be made once the lock is gone.
    void longWriteLockIsReported_data()
    {
        QTest::addColumn<bool>("bulk");
        QTest::addColumn<QString>("failure");
        QTest::newRow("post") << false << QStringLiteral("无法保存歌曲记录");
        QTest::newRow("bulk") << true << QStringLiteral("无法开始批量写入");
    }
    void longWriteLockIsReported()
    {
        SQLITE_FILE_ONLY();
        QFETCH(bool, bulk);
        QFETCH(QString, failure);
        createLibrary({"/m/a.mp3"});
        LibraryStore tableStore;
        LibraryTable table(tableStore);
        table.open();
        // With -1 the lock is not let go by a timer; it stays until release() is called below,
        // past the time a write is prepared to wait.
        ForeignWriter writer(m_file, -1);
        QVERIFY2(writer.locked(), qPrintable(writer.error()));
        const QString number = SongRules::itemNumberText(table.nextItemNumber());
        QString error;
        if (bulk) {
            error = errorOf([&] { table.beginBulk(); });
            // A beginBulk() that failed must not leave the table in bulk mode, or the second
            // attempt below would start from a wrong state.
            QVERIFY(!table.inBulk());
        } else {
            table.append();
            table.setFieldValue("itemno", number);
            table.setFieldValue("path", "/m/b.mp3");
            error = errorOf([&] { table.post(); });
        }
        // The whole text is compared: what failed, which file, the reason in words and SQLite's
        // own message. Both values go into a single arg() call, so a "%" followed by a digit
        // inside the path would not be taken for a place marker.
        QCOMPARE(error, QStringLiteral("%1（歌曲库 %2）: 歌曲库正被另一个程序写入，等候 2 秒后仍未释放 "
                                       "(database is locked)")
                            .arg(failure, m_file));
        QCOMPARE(table.recordCount(), 1);
        writer.release();
        // The foreign row is in and ours is not, which shows that the failed attempt stored
        // nothing. Repeating it then adds "/m/b.mp3" behind the foreign row.
        QCOMPARE(storedColumn("path"), (QStringList{"/m/a.mp3", ForeignWriter::path}));
        if (bulk) {
            table.beginBulk();
            addSong(table, "/m/b.mp3");
            table.commitBulk();
        } else {
            table.post(); // still pending
        }
        QCOMPARE(storedColumn("path"), (QStringList{"/m/a.mp3", ForeignWriter::path, "/m/b.mp3"}));
    }

    void unusableFileIsLeftUntouched_data()
    {
        QTest::addColumn<bool>("damagedSqlite");
        QTest::addColumn<QString>("journal");
        QTest::newRow("not SQLite") << false << QString();
        QTest::newRow("damaged SQLite") << true << "wal";
        // Switching its mode would rewrite the header: the damage must be found first.
        QTest::newRow("damaged SQLite, older rollback journal") << true << "delete";
    }
    void unusableFileIsLeftUntouched()
    {
        SQLITE_FILE_ONLY();
        QFETCH(bool, damagedSqlite);
        QFETCH(QString, journal);
        if (damagedSqlite) {
            QStringList paths;
            // Enough songs to fill more than three pages of 4096 bytes, that is over 12288 bytes,
            // so there are pages behind the first one to damage.
            for (int i = 0; i < 300; ++i)
                paths << QStringLiteral("/m/%1.mp3").arg(i);
            createLibrary(paths);
            sideStatement(m_file, "PRAGMA journal_mode=" + journal);
            QFile f(m_file);
            QVERIFY(f.open(QIODevice::ReadWrite));
            QVERIFY(f.size() > 3 * 4096);
            // The first page stays whole, so the file still has a valid SQLite header and the
            // damage lies further in. Overwriting size - 4096 bytes from here keeps the length of
            // the file.
            f.seek(4096); // the pages after the first: where the rows are
            f.write(QByteArray(f.size() - 4096, '\xA5'));
        } else {
            QVERIFY(QDir().mkpath(dataDir()));
            // 40 bytes repeated 200 times give 8000 bytes of plain text, without the header by
            // which SQLite knows its files. The directory is made by hand above, as
            // createLibrary() does not run in this case.
            writeFile(m_file, QByteArray("this is a list of songs, not a database\n").repeated(200));
        }
        const QByteArray before = fileHash(m_file);
        LibraryStore tableStore;
        LibraryTable table(tableStore);
        const QString error = errorOf([&] { table.open(); });
        QVERIFY2(error.startsWith(QStringLiteral("无法打开歌曲库 ") + m_file + ": "), qPrintable(error));
        QVERIFY(!table.isActive());
        QVERIFY(!errorOf([&] { table.recordCount(); }).isEmpty());
        if (!damagedSqlite) { // damage past the first page shows only when rows are read
            LibraryStore database;
            QVERIFY(!errorOf([&] { database.connect(); }).isEmpty());
            QVERIFY(!database.isConnected());
        }
        {
            // The block destroys this store before the directory is listed, so a file it kept open
            // there would be gone by then.
            LibraryStore lookup;
            QVERIFY(!errorOf([&] { lookup.findByItemNumber("00001"); }).isEmpty());
        }
        QCOMPARE(fileHash(m_file), before);
        // Once the library is let go, nothing of SQLite's is left beside the file.
        const QStringList left = QDir(dataDir()).entryList(QDir::Files);
        QCOMPARE(left, QStringList{"play.db"});
    }

    void badAliasDirectory_data()
    {
        QTest::addColumn<bool>("exists");
        QTest::addColumn<QString>("reason");
        QTest::newRow("missing") << false << QStringLiteral("目录不存在");
        QTest::newRow("not writable") << true << QStringLiteral("目录不可写");
    }
    void badAliasDirectory()
    {
        SQLITE_FILE_ONLY();
        QFETCH(bool, exists);
        QFETCH(QString, reason);
        const QString libraryDir = m_home->filePath("library");
        if (exists) {
            QVERIFY(QDir().mkpath(libraryDir));
            // The owner may still list and enter the directory, but no file can be created in it.
            // That leads to the "not writable" reason instead of the "missing" one.
            QVERIFY(QFile::setPermissions(libraryDir, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
        }
        QVERIFY(QDir().mkpath(m_home->filePath("config/vanto")));
        writeFile(m_home->filePath("config/vanto/databases.ini"), "[player]\npath=" + libraryDir.toUtf8());
        LibraryStore tableStore;
        LibraryTable table(tableStore);
        const QString error = errorOf([&] { table.open(); });
        QCOMPARE(error, QStringLiteral("无法打开歌曲库 %1/play.db: %2").arg(libraryDir, reason));
        QVERIFY(!table.isActive());
        // A refused open() must not leave a new library behind. Write access is then given back so
        // that the temporary directory can be deleted.
        QVERIFY(!QFileInfo::exists(libraryDir + "/play.db"));
        if (exists)
            QFile::setPermissions(libraryDir, QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                                  | QFileDevice::ExeOwner);
    }

    void aliasFileWithoutPlayer()
    {
        SQLITE_FILE_ONLY();
        QVERIFY(QDir().mkpath(m_home->filePath("config/vanto")));
        // An alias file that exists but has no player section is an error naming that section. The
        // default directory is used when there is no alias file, not as a fallback here, so it
        // must not appear.
        writeFile(m_home->filePath("config/vanto/databases.ini"), "[other]\npath=elsewhere\n");
        LibraryStore tableStore;
        LibraryTable table(tableStore);
        QVERIFY(errorOf([&] { table.open(); }).contains("player"));
        QVERIFY(!QFileInfo::exists(dataDir()));
    }
};

// Supplies main() with a QCoreApplication and no GUI, so the tests run without a display. The moc
// output is included below because a class with Q_OBJECT is declared in this source and not in a
// header.
QTEST_GUILESS_MAIN(TestLibraryStore)
#include "tst_librarystore.moc"
