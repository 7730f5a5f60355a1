// The request queues and channel choices the library keeps beside its songs: on a real
// SQLite file, and on a PostgreSQL server of the test's own (VANTO_TEST_LIBRARY=postgresql).
#include "core/SongRecord.h"
#include "library/LibraryDialect.h"
#include "library/LibraryStore.h"
#include "tests/support/ErrorOf.h"
#include "tests/support/LibraryBackend.h"
#include "tests/support/Waits.h"

#include <QElapsedTimer>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <memory>

namespace {

// Appends songs by `singer`; their row ids in order.
QList<qint64> addSongs(LibraryStore &store, const QStringList &paths, const QString &singer = QStringLiteral("歌手"))
{
    // Just the path and singer are set here; item number and name come from the store. Everything
    // goes in as one batch, and the tests rely on the returned ids matching the paths by index, so
    // ids[2] is the third path, numbered 00003.
    QList<SongRecord> records;
    for (const QString &path : paths) {
        SongRecord record;
        record[SongRecord::Path] = path;
        record[SongRecord::Sing] = singer;
        records.append(record);
    }
    return store.insertAllNumbered(records);
}

// Requests of these records, each in the song's own key.
QList<RequestQueue::Request> requestsOf(const QList<qint64> &records)
{
    // Repeats survive the trip through RequestQueue: 1000 entries drawn from 50 ids come out as
    // 1000 requests, in the order given.
    return RequestQueue(records).requests();
}

// Reduces a loaded queue to its ids, so that one QCOMPARE checks order, repeats and length
// together. It says nothing about key, asker or whether the song still exists; tests that care
// look at those fields themselves.
QList<qint64> rowIdsOf(const QList<QueuedSong> &queue)
{
    QList<qint64> rowIds;
    for (const QueuedSong &song : queue)
        rowIds << song.rowId;
    return rowIds;
}

} // namespace

// Qt Test calls init() before each test function and each data row, so no test may count on songs
// or queues left by another. The tests that write an old library do so before any store connects
// to it.
class TestRequestStore : public QObject {
    Q_OBJECT
    std::unique_ptr<QTemporaryDir> m_home;
    // Runs SQL beside the store under test, so a test can read or alter the tables without going
    // through LibraryStore's own methods.
    LibraryBackend m_backend;

    // The server's play table has an identity column; the SQLite one declares no key, so its
    // implicit rowid serves. In the freshly written old libraries min() of either column finds the
    // first song added.
    QString orderColumn() const { return LibraryBackend::isServer() ? "id" : "rowid"; }

    QString schemaVersion()
    {
        // SQLite keeps the number in the file itself, the server in a table. The result is text,
        // and value(0) turns an empty result into an empty string, so a failed query shows up as a
        // failed comparison instead of an index out of range.
        const QStringList version = m_backend.sideQuery(LibraryBackend::isServer()
                                                            ? "SELECT max(version) FROM vanto_schema"
                                                            : "PRAGMA user_version");
        return version.value(0);
    }

    // A library as an earlier version of the program left it: version 1, its songs and
    // nothing else; version 3, also a queue without keys with the first song in it;
    // version 4, the same queue with keys, and what is known of each file's sound.
    void writePreviousVersion(const QStringList &paths, int version = 1)
    {
        // Each column defaults to an empty string, which lets the inserts below name just itemno,
        // name and path.
        const QString fields = "itemno TEXT NOT NULL DEFAULT '', name TEXT NOT NULL DEFAULT '', "
                               "language TEXT NOT NULL DEFAULT '', sing TEXT NOT NULL DEFAULT '', "
                               "special TEXT NOT NULL DEFAULT '', path TEXT NOT NULL DEFAULT ''";
        // The statements run strictly in list order: tables before their indexes and rows, and the
        // songs before the queue entry that selects the smallest id among them.
        QStringList statements;
        if (LibraryBackend::isServer())
            statements << "CREATE TABLE play (id BIGINT GENERATED ALWAYS AS IDENTITY PRIMARY KEY, " + fields + ")"
                       << "CREATE TABLE vanto_schema (version INTEGER NOT NULL)"
                       << "INSERT INTO vanto_schema (version) VALUES (1)";
        else
            statements << "CREATE TABLE play (" + fields + ")" << "PRAGMA user_version = 1";
        statements << "CREATE INDEX play_itemno ON play (itemno)";
        // Numbers start at 1 while the index starts at 0: for "/m/b.mp3" at i = 1 the number is
        // 00002 and the name 00002-b.mp3, which is what the tests expect to read back.
        for (int i = 0; i < paths.size(); ++i) {
            const QString number = SongRules::itemNumberText(i + 1);
            // The three-argument arg() fills all places in one pass, so a percent sign inside a
            // path is not taken for another place marker.
            statements << QString("INSERT INTO play (itemno, name, path) VALUES ('%1', '%2', '%3')")
                              .arg(number, SongRules::displayName(number, paths.at(i)), paths.at(i));
        }
        // The library was marked as version 1 above, and the last statement here raises that to 3.
        // At least one path is needed: with no songs min() gives NULL, which the record column
        // refuses.
        if (version == 3) {
            statements << "CREATE TABLE queue_entry (player TEXT NOT NULL, position INTEGER NOT NULL, "
                          "record BIGINT NOT NULL, PRIMARY KEY (player, position))"
                       << "CREATE TABLE channel_choice (path TEXT PRIMARY KEY, channel INTEGER NOT NULL)"
                       << "CREATE INDEX play_path ON play (path)"
                       << QString("INSERT INTO queue_entry VALUES ('甲', 0, (SELECT min(%1) FROM play))").arg(orderColumn())
                       << (LibraryBackend::isServer() ? "UPDATE vanto_schema SET version = 3" : "PRAGMA user_version = 3");
        }
        // Differs from version 3 by key_shift and song_sound. The queued song gets key 3, a value
        // other than the default 0, so a key lost during the upgrade would be noticed. There is no
        // column for who asked.
        if (version == 4) {
            statements << "CREATE TABLE queue_entry (player TEXT NOT NULL, position INTEGER NOT NULL, "
                          "record BIGINT NOT NULL, key_shift INTEGER NOT NULL DEFAULT 0, PRIMARY KEY (player, position))"
                       << "CREATE TABLE channel_choice (path TEXT PRIMARY KEY, channel INTEGER NOT NULL)"
                       << "CREATE TABLE song_sound (path TEXT PRIMARY KEY, size BIGINT NOT NULL DEFAULT -1, "
                          "modified BIGINT NOT NULL DEFAULT -1, accompaniment TEXT NOT NULL DEFAULT '', "
                          "found_by TEXT NOT NULL DEFAULT '', chosen TEXT NOT NULL DEFAULT '', "
                          "analysed INTEGER NOT NULL DEFAULT 0, failure TEXT NOT NULL DEFAULT '', "
                          "lufs_first DOUBLE PRECISION, peak_first DOUBLE PRECISION, lufs_second DOUBLE PRECISION, "
                          "peak_second DOUBLE PRECISION, lufs_whole DOUBLE PRECISION, peak_whole DOUBLE PRECISION)"
                       << "CREATE INDEX play_path ON play (path)"
                       << QString("INSERT INTO queue_entry VALUES ('甲', 0, (SELECT min(%1) FROM play), 3)").arg(orderColumn())
                       << (LibraryBackend::isServer() ? "UPDATE vanto_schema SET version = 4" : "PRAGMA user_version = 4");
        }
        // A failing QVERIFY2 returns from this helper alone. The test is marked as failed, but its
        // own body carries on after the call.
        for (const QString &sql : statements)
            QVERIFY2(m_backend.sideStatement(sql), qPrintable(m_backend.errorString()));
    }

private slots:
    void aQueueOfTheLastVersionLearnsKeys()
    {
        writePreviousVersion({"/m/a.mp3", "/m/b.mp3"}, 3);
        LibraryStore store;
        // This first operation connects the store and brings the library up to date, so the
        // version can be checked only after it. The old entry had no key and has to read as 0.
        const QList<QueuedSong> before = store.loadQueue("甲");
        QCOMPARE(before.size(), 1);
        QCOMPARE(before[0].key, 0);
        QCOMPARE(schemaVersion(), "7");
        // The same record is queued twice with keys 0 and 4, which shows that a key belongs to the
        // queue entry and not to the song.
        store.saveQueue("甲", {{before[0].rowId, 0, {}}, {before[0].rowId, 4, {}}});
        QCOMPARE(store.loadQueue("甲").value(1).key, 4);
        QVERIFY(!store.sounds().soundOf("/m/a.mp3"));
    }

    // A library the last release left opens, keeps its queue and keys, and counts songs.
    void aLibraryOfTheLastReleaseGainsSongsSung()
    {
        writePreviousVersion({"/m/a.mp3", "/m/b.mp3"}, 4);
        LibraryStore store;
        QCOMPARE(store.loadEntries().size(), 2);
        QCOMPARE(schemaVersion(), "7");
        const QList<QueuedSong> queue = store.loadQueue("甲");
        QCOMPARE(queue.size(), 1);
        QCOMPARE(queue[0].key, 3);
        // An entry from before askers were stored reads as asked by nobody: an empty text, not an
        // error.
        QCOMPARE(queue[0].by, QString());
        store.saveQueue("甲", {{queue[0].rowId, 3, "小明"}});
        QCOMPARE(store.loadQueue("甲").value(0).by, "小明");
        store.countSung("甲", "/m/a.mp3");
        // A second store does the reading, so the count must have reached the database and not
        // just the memory of the first.
        QCOMPARE(LibraryStore().timesSung("甲"), (QHash<QString, int>{{"/m/a.mp3", 1}}));
    }

    // The analysis's findings and the operator's choice are kept apart: neither writes
    // over the other, and a moved file takes both along.
    void aSoundIsKeptWithTheChoiceMadeForIt()
    {
        LibraryStore store;
        addSongs(store, {"/m/a.mkv", "/m/b.mkv", "/m/c.wav"});
        SoundTable sounds = store.sounds();
        // The choice is stored before the analysis on purpose of order: storeAnalysis() below gets
        // a SongSound whose chosen was never set, and must leave Second standing.
        sounds.storeChoice("/m/a.mkv", Rendition::Second);
        SongSound found;
        found.analysed = true;
        found.accompaniment = SongSound::Accompaniment::First;
        found.foundBy = SongSound::FoundBy::Ear;
        found.size = 1234;
        found.modifiedMs = 1700000000123;
        found.loudnessOf(Rendition::First) = {-14.25, -0.5};
        // A missing loudness has to come back as missing. Reading it as 0 would turn "not
        // measured" into a real level.
        found.loudnessOf(Rendition::Second) = {std::nullopt, -200};
        sounds.storeAnalysis("/m/a.mkv", found);
        sounds.storeAnalysis("/m/b.mkv", SongSound()); // not through yet
        // With value_or() a missing row yields a default SongSound, so the comparisons below fail
        // cleanly instead of reading an empty optional.
        const SongSound kept = sounds.soundOf("/m/a.mkv").value_or(SongSound());
        QCOMPARE(kept.chosen, std::optional<Rendition>(Rendition::Second));
        QCOMPARE(kept.accompaniment, SongSound::Accompaniment::First);
        QCOMPARE(kept.foundBy, SongSound::FoundBy::Ear);
        // The value -14.25 has an exact binary form, so the optional can be compared for plain
        // equality after its way through the database.
        QCOMPARE(kept.loudnessOf(Rendition::First).lufs, std::optional<double>(-14.25));
        QCOMPARE(kept.loudnessOf(Rendition::First).truePeakDb, -0.5);
        QVERIFY(!kept.loudnessOf(Rendition::Second).lufs);
        QVERIFY(!kept.loudnessOf(Rendition::Whole).lufs);
        // A time in milliseconds does not fit 32 bits, so this also checks that the column and the
        // reading code keep 64.
        QCOMPARE(kept.modifiedMs, 1700000000123);
        // What is left, in table order, after a record and within a limit.
        const auto paths = [](const QList<std::pair<qint64, QString>> &songs) {
            QStringList list;
            for (const auto &[record, path] : songs)
                list << path;
            return list;
        };
        // Two kinds of song count as left: b.mkv, which has a stored row not marked as analysed,
        // and c.wav, about which nothing was stored at all. The finished a.mkv is absent.
        const QList<std::pair<qint64, QString>> left = sounds.unanalysed(0, 10);
        QCOMPARE(paths(left), (QStringList{"/m/b.mkv", "/m/c.wav"}));
        // The first argument is an exclusive lower bound: passing the record of b.mkv leaves c.wav
        // alone. A caller can thus work in batches by handing back the last record it got.
        QCOMPARE(paths(sounds.unanalysed(left[0].first, 10)), QStringList{"/m/c.wav"});
        QCOMPARE(paths(sounds.unanalysed(0, 1)), QStringList{"/m/b.mkv"});
        // Looks a file up by size and modification time together, without its path, which is how a
        // file can be recognised after it was moved.
        QCOMPARE(sounds.pathsOfFile(1234, 1700000000123), QStringList{"/m/a.mkv"});
        sounds.rename("/m/a.mkv", "/n/a.mkv");
        QVERIFY(!sounds.soundOf("/m/a.mkv"));
        QCOMPARE(sounds.soundOf("/n/a.mkv").value_or(SongSound()).chosen, std::optional<Rendition>(Rendition::Second));
        // Three paths are asked for and two come back: a path with nothing stored is left out, not
        // returned as an empty entry.
        QCOMPARE(sounds.soundsOf({"/n/a.mkv", "/m/b.mkv", "/m/none.mkv"}).size(), 2);
    }

    // Assigning the new directory destroys the previous QTemporaryDir, which removes its folder.
    // The backend is pointed at the new home before the test body makes any store.
    void init()
    {
        m_home = std::make_unique<QTemporaryDir>();
        QVERIFY(m_home->isValid());
        QVERIFY2(m_backend.useHome(m_home->path()), qPrintable(m_backend.errorString()));
    }

    void queueKeepsOrderAndRepeats()
    {
        // Declared outside the block because the ids are needed after the first store is gone; the
        // second store can then show only what was really saved.
        QList<qint64> ids;
        {
            LibraryStore store;
            ids = addSongs(store, {"/m/a.mp3", "/m/b.mp3", "/m/c.mp3"}, "张三");
            QCOMPARE(rowIdsOf(store.loadQueue("甲")), QList<qint64>());
            // Each request in a key of its own, some with who asked (as a phone gives it).
            store.saveQueue("甲", {{ids[2], 2, "小明"}, {ids[0], 0, {}}, {ids[2], -3, "O'Brien; DROP TABLE play --"},
                                   {ids[1], 0, "😀阿花"}});
        }
        LibraryStore reopened;
        const QList<QueuedSong> queue = reopened.loadQueue("甲");
        QCOMPARE(rowIdsOf(queue), (QList<qint64>{ids[2], ids[0], ids[2], ids[1]}));
        QList<int> keys;
        for (const QueuedSong &song : queue)
            keys << song.key;
        QCOMPARE(keys, (QList<int>{2, 0, -3, 0}));
        QStringList askers;
        for (const QueuedSong &song : queue)
            askers << song.by;
        // Quotes, SQL comment signs and an emoji outside the basic plane come back unchanged, so
        // the asker's name is handled as data and not as part of a statement.
        QCOMPARE(askers, (QStringList{"小明", "", "O'Brien; DROP TABLE play --", "😀阿花"}));
        // The first queued entry is ids[2], the third song added, hence 00003. The details follow
        // the record, not the place in the queue.
        QCOMPARE(queue[0].itemNumber, "00003");
        QCOMPARE(queue[0].name, "00003-c.mp3");
        QCOMPARE(queue[1].name, "00001-a.mp3");
        QCOMPARE(queue[3].name, "00002-b.mp3");
        for (const QueuedSong &song : queue) {
            QVERIFY(song.stored);
            QCOMPARE(song.singer, "张三");
        }
        // Saving replaces the whole queue: four entries become one, and the empty list below
        // clears it.
        reopened.saveQueue("甲", requestsOf({ids[1]}));
        QCOMPARE(rowIdsOf(reopened.loadQueue("甲")), QList<qint64>{ids[1]});
        reopened.saveQueue("甲", requestsOf({}));
        QCOMPARE(rowIdsOf(reopened.loadQueue("甲")), QList<qint64>());
    }

    void playersHaveQueuesOfTheirOwn()
    {
        LibraryStore store;
        const QList<qint64> ids = addSongs(store, {"/m/a.mp3", "/m/b.mp3", "/m/c.mp3"});
        store.saveQueue("甲", requestsOf({ids[0], ids[1]}));
        store.saveQueue("乙", requestsOf({ids[2], ids[0], ids[1]}));
        // Shortening one player's queue must leave the other's alone, although both hold the same
        // records.
        store.saveQueue("甲", requestsOf({ids[1]}));
        QCOMPARE(rowIdsOf(store.loadQueue("甲")), QList<qint64>{ids[1]});
        QCOMPARE(rowIdsOf(store.loadQueue("乙")), (QList<qint64>{ids[2], ids[0], ids[1]}));
        QCOMPARE(rowIdsOf(store.loadQueue("丙")), QList<qint64>());
    }

    void removedRecordsLeaveEveryQueue()
    {
        LibraryStore store;
        const QList<qint64> ids = addSongs(store, {"/m/a.mp3", "/m/b.mp3"});
        // The first record is queued twice here and once for the other player; a single remove()
        // has to take out all three entries.
        store.saveQueue("甲", requestsOf({ids[0], ids[1], ids[0]}));
        store.saveQueue("乙", requestsOf({ids[0]}));

        // A removal that fails keeps the record queued.
        QVERIFY2(m_backend.refuse("DELETE", "kept"), qPrintable(m_backend.errorString()));
        // The deletion is refused by the database, so remove() must fail as a whole: had the queue
        // entries gone separately, the record would be missing from the queue checked below.
        QVERIFY(!errorOf([&] { store.remove(ids[0]); }).isEmpty());
        QVERIFY2(m_backend.allow("DELETE"), qPrintable(m_backend.errorString()));
        QCOMPARE(rowIdsOf(store.loadQueue("乙")), QList<qint64>{ids[0]});

        store.remove(ids[0]);
        QCOMPARE(rowIdsOf(store.loadQueue("甲")), QList<qint64>{ids[1]});
        QCOMPARE(rowIdsOf(store.loadQueue("乙")), QList<qint64>());

        store.rememberChannel("/m/b.mp3", ChannelChoice::Right);
        store.removeAll();
        QCOMPARE(rowIdsOf(store.loadQueue("甲")), QList<qint64>());
        // Counts the rows of all players directly, since loadQueue() shows one player's at a time.
        QCOMPARE(m_backend.sideQuery("SELECT count(*) FROM queue_entry"), QStringList{"0"});
        QCOMPARE(store.rememberedChannel("/m/b.mp3"), std::optional<ChannelChoice>(ChannelChoice::Right)); // it belongs to the file
    }

    void recordDeletedElsewhereIsShownGone()
    {
        LibraryStore store;
        const QList<qint64> ids = addSongs(store, {"/m/a.mp3", "/m/b.mp3", "/m/c.mp3"});
        store.saveQueue("甲", requestsOf({ids[0], ids[1], ids[2]}));
        // Deletes the song behind the store's back, so unlike with remove() its queue entry stays
        // and points at a record that no longer exists.
        QVERIFY2(m_backend.sideStatement(QString("DELETE FROM play WHERE %1 = %2").arg(orderColumn()).arg(ids[1])),
                 qPrintable(m_backend.errorString()));
        const QList<QueuedSong> queue = store.loadQueue("甲");
        // The orphaned entry keeps its place and id, so positions in the queue do not shift;
        // stored is false and its name is empty.
        QCOMPARE(rowIdsOf(queue), ids);
        QVERIFY(queue[0].stored && queue[2].stored);
        QVERIFY(!queue[1].stored);
        QCOMPARE(queue[1].name, QString());
        QCOMPARE(queue[2].name, "00003-c.mp3");
    }

    void previousVersionGainsQueues_data()
    {
        QTest::addColumn<bool>("readOnly");
        QTest::newRow("writable") << false;
        QTest::newRow("file marked read-only") << true;
    }

    void previousVersionGainsQueues()
    {
        QFETCH(bool, readOnly);
        // QSKIP leaves this data row alone; the writable row still runs on a server.
        if (readOnly && LibraryBackend::isServer())
            QSKIP("a behaviour of an SQLite file");
        writePreviousVersion({"/m/a.mp3", "/m/b.mp3"});
        // The file exists only once the old library has been written, so its permissions are
        // changed after that and before the store opens it.
        const QString file = m_home->filePath("data/vanto/player/play.db");
        if (readOnly)
            QVERIFY(QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::ReadGroup));

        LibraryStore store;
        const SongRows entries = store.loadEntries();
        QCOMPARE(entries.size(), 2);
        QCOMPARE(entries.name(1), u"00002-b.mp3");
        // Without write access the upgrade cannot happen. Loading songs still works on version 1,
        // while operations that need the newer tables each fail with a message of their own.
        if (readOnly) {
            // Read as it is: the songs are there, the queue is not.
            QCOMPARE(schemaVersion(), "1");
            const QString error = errorOf([&] { store.loadQueue("甲"); });
            QVERIFY2(error.contains("无法读取已点歌曲"), qPrintable(error));
            const QString sung = errorOf([&] { store.timesSung("甲"); });
            QVERIFY2(sung.contains("无法读取点唱次数"), qPrintable(sung));
            return;
        }
        QCOMPARE(schemaVersion(), "7");
        // A scan looks its files up by path.
        QCOMPARE(m_backend.sideQuery(LibraryBackend::isServer()
                                         ? "SELECT indexname FROM pg_indexes WHERE tablename = 'play' "
                                           "AND indexname = 'play_path'"
                                         : "SELECT name FROM sqlite_master WHERE type = 'index' AND tbl_name = 'play' "
                                           "AND name = 'play_path'"),
                 QStringList{"play_path"});
        // The two songs are queued in reverse, so a queue read back in table order would not pass.
        store.saveQueue("甲", requestsOf({entries.rowId(1), entries.rowId(0)}));
        store.rememberChannel("/m/a.mp3", ChannelChoice::Both);
        store.countSung("甲", "/m/b.mp3");
        LibraryStore reopened;
        QCOMPARE(reopened.timesSung("甲"), (QHash<QString, int>{{"/m/b.mp3", 1}}));
        QCOMPARE(rowIdsOf(reopened.loadQueue("甲")), (QList<qint64>{entries.rowId(1), entries.rowId(0)}));
        QCOMPARE(reopened.rememberedChannel("/m/a.mp3"), std::optional<ChannelChoice>(ChannelChoice::Both));
        // The upgrade must neither lose songs nor add them twice.
        QCOMPARE(reopened.loadEntries().size(), 2);
    }

    void failedSaveKeepsStoredQueue()
    {
        LibraryStore store;
        const QList<qint64> ids = addSongs(store, {"/m/a.mp3", "/m/b.mp3"});
        store.saveQueue("甲", requestsOf({ids[0], ids[1]}));
        // The trigger refuses inserts only. Anything the save removed before its first insert must
        // therefore come back with the rollback, or the old queue would not be found below.
        // PostgreSQL needs the function to exist before the trigger that calls it.
        if (LibraryBackend::isServer())
            QVERIFY2(m_backend.sideStatement("CREATE FUNCTION refuse_queue() RETURNS trigger LANGUAGE plpgsql "
                                             "AS $$BEGIN RAISE EXCEPTION 'queue refused'; END$$")
                         && m_backend.sideStatement("CREATE TRIGGER refuse_queue BEFORE INSERT ON queue_entry "
                                                    "FOR EACH ROW EXECUTE FUNCTION refuse_queue()"),
                     qPrintable(m_backend.errorString()));
        else
            QVERIFY2(m_backend.sideStatement("CREATE TRIGGER refuse_queue BEFORE INSERT ON queue_entry "
                                             "BEGIN SELECT RAISE(ABORT, 'queue refused'); END"),
                     qPrintable(m_backend.errorString()));

        const QString error = errorOf([&] { store.saveQueue("甲", requestsOf({ids[1]})); });
        // The message carries both the program's own sentence and the reason given by the
        // database.
        QVERIFY2(error.contains("无法保存已点歌曲") && error.contains("queue refused"), qPrintable(error));
        QCOMPARE(rowIdsOf(store.loadQueue("甲")), (QList<qint64>{ids[0], ids[1]}));

        // The failed transaction is over: the next save goes through.
        QVERIFY2(m_backend.sideStatement(LibraryBackend::isServer() ? "DROP TRIGGER refuse_queue ON queue_entry"
                                                                    : "DROP TRIGGER refuse_queue"),
                 qPrintable(m_backend.errorString()));
        store.saveQueue("甲", requestsOf({ids[1]}));
        QCOMPARE(rowIdsOf(store.loadQueue("甲")), QList<qint64>{ids[1]});
    }

    void thousandEntries()
    {
        LibraryStore store;
        QStringList paths;
        for (int i = 0; i < 50; ++i)
            paths << QString("/m/歌 %1.mp3").arg(i);
        const QList<qint64> ids = addSongs(store, paths);
        QList<qint64> queue;
        // As 7 and 50 share no factor, each run of 50 entries visits every song once: 0, 7, 14 up
        // to 49, then 6, 13 and so on. Over 1000 entries each song appears 20 times, never twice
        // in a row.
        for (int i = 0; i < 1000; ++i)
            queue << ids[(i * 7) % ids.size()];
        QList<qint64> times;
        for (int round = 0; round < 5; ++round) {
            // Each round saves an order different from the stored one. The rotation happens before
            // the timer starts, and the last order is the one compared at the end.
            std::rotate(queue.begin(), queue.begin() + 1, queue.end());
            QElapsedTimer timer;
            timer.start();
            store.saveQueue("甲", requestsOf(queue));
            // Kept in whole microseconds: 12,340,000 ns become 12340, printed as 12.34 ms. The
            // time includes building the requests.
            times << timer.nsecsElapsed() / 1000;
        }
        // Sorting puts the median of the five rounds at index 2. The figures are only printed; no
        // limit is set on them.
        std::sort(times.begin(), times.end());
        qInfo("saveQueue of 1000 entries on %s: median %.2f ms (fastest %.2f, slowest %.2f)",
              qPrintable(LibraryBackend::name()), times[2] / 1000.0, times.first() / 1000.0, times.last() / 1000.0);
        QCOMPARE(rowIdsOf(store.loadQueue("甲")), queue);
    }

    void queueChannelAndSongsSungAreNoChangeForOthers()
    {
        if (!LibraryBackend::isServer())
            QSKIP("an SQLite file tells other connections of every commit alike");
        const QString channel = LibraryDialect::of(LibraryLocation::Driver::PostgreSQL).changeChannel;
        LibraryStore store;
        store.connect(); // making the new library is told of too: before listening
        QStringList heard; // the payload of each notification, in the order they came
        {
            // A named connection of its own. The block around it ends the listener's lifetime
            // before removeDatabase(), which requires that no handle to the connection is still in
            // use.
            QSqlDatabase listener = QSqlDatabase::addDatabase("QPSQL", "listener");
            listener.setConnectOptions("service=vanto_test");
            QVERIFY2(listener.open(), qPrintable(listener.lastError().text()));
            // Must come before the first change, because PostgreSQL delivers nothing sent before a
            // session began to listen.
            QVERIFY(listener.driver()->subscribeToNotification(channel));
            QObject::connect(listener.driver(), &QSqlDriver::notification, this,
                             [&](const QString &, QSqlDriver::NotificationSource, const QVariant &payload) {
                                 heard << payload.toString();
                             });

            const QList<qint64> ids = addSongs(store, {"/m/a.mp3"}); // a change of the library
            store.saveQueue("甲", requestsOf({ids[0], ids[0]}));
            store.rememberChannel("/m/a.mp3", ChannelChoice::Left);
            store.countSung("甲", "/m/a.mp3");
            // Told in commit order: whatever they had told comes before this.
            QVERIFY2(m_backend.sideStatement(QString("NOTIFY %1, 'last'").arg(channel)),
                     qPrintable(m_backend.errorString()));
            // Notifications arrive through the event loop, which this macro keeps running while it
            // waits.
            QTRY_VERIFY_WITH_TIMEOUT(heard.contains("last"), Waits::eventMs);
        }
        QSqlDatabase::removeDatabase("listener");
        // The empty payload comes from adding the song. A notification from the queue, the channel
        // choice or the count would stand between the two entries and fail the comparison.
        QCOMPARE(heard, (QStringList{"", "last"}));
    }

    // Each room counts its own; a path is counted as given.
    void songsSungAreCountedPerRoom()
    {
        {
            LibraryStore store;
            QCOMPARE(store.timesSung("甲"), (QHash<QString, int>{}));
            // One path appears twice, so the totals for this room are 2 and 1. The other room's
            // single count of the same path must not make it 3.
            for (const char *path : {"/m/a.mp3", "/m/歌 b.mp3", "/m/a.mp3"})
                store.countSung("甲", path);
            store.countSung("乙", "/m/a.mp3");
        }
        LibraryStore reopened;
        QCOMPARE(reopened.timesSung("甲"), (QHash<QString, int>{{"/m/a.mp3", 2}, {"/m/歌 b.mp3", 1}}));
        QCOMPARE(reopened.timesSung("乙"), (QHash<QString, int>{{"/m/a.mp3", 1}}));
    }

    void channelChoiceIsRemembered()
    {
        {
            LibraryStore store;
            // Nothing remembered is an empty optional, which is different from
            // ChannelChoice::None, a choice that is stored like the others.
            QCOMPARE(store.rememberedChannel("/m/a.mp3"), std::optional<ChannelChoice>());
            store.rememberChannel("/m/a.mp3", ChannelChoice::Right);
            QCOMPARE(store.rememberedChannel("/m/a.mp3"), std::optional<ChannelChoice>(ChannelChoice::Right));
            // A later choice replaces the earlier one for the same path, so Right must be gone
            // here and in the reopened store.
            store.rememberChannel("/m/a.mp3", ChannelChoice::None);
            store.rememberChannel("/m/歌 b.mp3", ChannelChoice::Left);
            QCOMPARE(store.rememberedChannel("/m/a.mp3"), std::optional<ChannelChoice>(ChannelChoice::None));
        }
        LibraryStore reopened;
        QCOMPARE(reopened.rememberedChannel("/m/a.mp3"), std::optional<ChannelChoice>(ChannelChoice::None));
        QCOMPARE(reopened.rememberedChannel("/m/歌 b.mp3"), std::optional<ChannelChoice>(ChannelChoice::Left));
        QCOMPARE(reopened.rememberedChannel("/m/c.mp3"), std::optional<ChannelChoice>());
    }
};

// Runs on a QCoreApplication: no display is needed, yet there is an event loop for the
// notification test.
QTEST_GUILESS_MAIN(TestRequestStore)
#include "tst_requeststore.moc"
