// Rooms sharing one library follow each other's changes one by one: the playlist, its
// search and the queue take each kind of change without reading the library whole, and
// stay on their songs; a room that was away catches up; a log cut past a room, or too
// much changed at once, has the room read the library whole. Runs on SQLite and, again,
// on a PostgreSQL server of its own.
#include "library/Library.h"
#include "library/LibraryStore.h"
#include "tests/support/LibraryBackend.h"
#include "tests/support/PostgresServer.h"
#include "tests/support/Waits.h"

#include <QDir>
#include <QItemSelectionModel>
#include <QSet>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <memory>

namespace {

void addSong(Library &library, const QString &path, const QString &singer = {})
{
    library.openTable();
    library.appendRecord();
    library.setField(SongRecord::Path, path);
    library.setField(SongRecord::Sing, singer);
    library.saveRecord();
}

// The record of `library`'s table whose file is `path` becomes its current one.
void goTo(Library &library, const QString &path)
{
    library.openTable();
    library.firstRecord();
    for (int i = 0; i < library.recordCount() && library.currentRecord()[SongRecord::Path] != path; ++i)
        library.nextRecord();
    QCOMPARE(library.currentRecord()[SongRecord::Path], path);
}

SongRecord imported(const QString &number, const QString &path)
{
    SongRecord record;
    record[SongRecord::Itemno] = number;
    record[SongRecord::Path] = path;
    record[SongRecord::Name] = SongRules::displayName(number, path);
    return record;
}

QStringList namesOf(Library &library)
{
    return library.playlistNames()->stringList();
}

using Change = std::function<void(Library &)>;

} // namespace

Q_DECLARE_METATYPE(Change)

class TestLibraryFollow : public QObject {
    Q_OBJECT
    std::unique_ptr<QTemporaryDir> m_home;
    LibraryBackend m_backend;

private slots:
    void init()
    {
        m_home = std::make_unique<QTemporaryDir>();
        QVERIFY(QDir().mkpath(m_home->filePath("config/vanto")));
        QVERIFY2(m_backend.useHome(m_home->path()), qPrintable(m_backend.errorString()));
    }

    void eachKindOfChangeIsFollowedOneByOne_data()
    {
        QTest::addColumn<Change>("change");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QString>("searched");
        QTest::addColumn<QStringList>("queued"); // what the queue shows, "" for a song gone
        QTest::addColumn<QString>("selected");   // the selected entry's song afterwards

        const QStringList before{"00001-a.mp3", "00002-b.mp3", "00003-c.mp3"};
        QTest::newRow("add") << Change([](Library &other) { addSong(other, "/songs/新歌.mp3"); })
                             << (before + QStringList{"00004-新歌.mp3"}) << "xg"
                             << QStringList{"00001-a.mp3", "00003-c.mp3"} << "00002-b.mp3";
        QTest::newRow("edit") << Change([](Library &) {
            LibraryStore store;
            store.connect();
            const qint64 first = store.loadEntries().rowId(0);
            SongRecord record = store.load(first);
            record[SongRecord::Name] = "00001-月亮代表我的心.mp3";
            record[SongRecord::Sing] = "邓丽君";
            store.update(first, record);
        }) << QStringList{"00001-月亮代表我的心.mp3", "00002-b.mp3", "00003-c.mp3"} << "dlj"
                              << QStringList{"00001-月亮代表我的心.mp3", "00003-c.mp3"} << "00002-b.mp3";
        QTest::newRow("delete") << Change([](Library &other) {
            goTo(other, "/songs/a.mp3");
            other.removeCurrentRecord();
        }) << QStringList{"00002-b.mp3", "00003-c.mp3"} << "b" << QStringList{"", "00003-c.mp3"} << "00002-b.mp3";
        QTest::newRow("empty") << Change([](Library &other) {
            other.openTable();
            other.emptyLibrary();
        }) << QStringList{} << "" << QStringList{} << "";
        QTest::newRow("import") << Change([](Library &) {
            LibraryStore store;
            store.connect();
            store.insertAllAsGiven({imported("00101", "/old/甲.mpg"), imported("00102", "/old/乙.mpg")});
        }) << (before + QStringList{"00101-甲.mpg", "00102-乙.mpg"}) << "101"
                                << QStringList{"00001-a.mp3", "00003-c.mp3"} << "00002-b.mp3";
    }
    void eachKindOfChangeIsFollowedOneByOne()
    {
        QFETCH(Change, change);
        QFETCH(QStringList, names);
        QFETCH(QString, searched);
        QFETCH(QStringList, queued);
        QFETCH(QString, selected);
        Library other;
        for (const QString &file : QStringList{"a", "b", "c"})
            addSong(other, QStringLiteral("/songs/%1.mp3").arg(file));

        Library room;
        room.LoadPlaylist();
        QTRY_VERIFY_WITH_TIMEOUT(room.songIndex().isReady(), Waits::eventMs);
        room.changeRequests([&](RequestQueue &queue) {
            queue.request(room.playlistRecord(0));
            queue.request(room.playlistRecord(2));
        });
        // A view's selection on the second song.
        QItemSelectionModel selection(room.playlistNames());
        selection.setCurrentIndex(room.playlistNames()->index(1), QItemSelectionModel::ClearAndSelect);

        QSignalSpy followed(&room, &Library::playlistFollowed);
        QSignalSpy patched(&room, &Library::playlistPatched);
        QSignalSpy reloaded(&room, &Library::playlistLoaded);
        QSignalSpy indexed(&room.songIndex(), &SongIndex::changed);
        change(other);
        QTRY_COMPARE_WITH_TIMEOUT(namesOf(room), names, Waits::eventMs);
        QVERIFY(followed.count() > 0);
        QVERIFY(patched.count() > 0);
        QCOMPARE(reloaded.count(), 0); // never read whole

        const QString current = selection.currentIndex().data().toString();
        QCOMPARE(current, selected);
        QStringList shown;
        for (const QueuedSong &song : room.requestedSongs())
            shown << (song.stored ? song.name : QString());
        QCOMPARE(shown, queued);

        QTRY_VERIFY_WITH_TIMEOUT(indexed.count() > 0 && room.songIndex().isReady(), Waits::eventMs);
        if (!searched.isEmpty()) {
            const QList<int> found = room.songIndex().find(searched);
            QVERIFY2(!found.isEmpty(), qPrintable(searched));
            const QString name = room.playlistNames()->text(found.first());
            QVERIFY2(names.contains(name), qPrintable(name));
        }
        // The index numbers its entries as the playlist does now.
        for (int entry = 0; entry < names.size(); ++entry)
            QVERIFY(room.songIndex().find(SongRules::namePartsOf(names[entry]).number.toString()).contains(entry));
    }

    // A room away from the server while another changes the library asks for what it
    // missed once it is back, and takes it one by one.
    void aRoomThatWasAwayCatchesUp()
    {
        if (!LibraryBackend::isServer())
            QSKIP("only a server goes away");
        Library other;
        addSong(other, "/songs/a.mp3");
        Library room;
        room.LoadPlaylist();
        // Once the room follows changes, it listens.
        addSong(other, "/songs/b.mp3");
        QTRY_COMPARE_WITH_TIMEOUT(room.playlistNames()->rowCount(), 2, Waits::eventMs);
        QSignalSpy lost(&room, &Library::serverLost);
        QSignalSpy back(&room, &Library::serverBack);
        QSignalSpy reloaded(&room, &Library::playlistLoaded);

        PostgresServer &server = *m_backend.server();
        QVERIFY2(server.stop(), qPrintable(server.errorString()));
        QTRY_VERIFY_WITH_TIMEOUT(lost.count() > 0, Waits::eventMs);
        QVERIFY2(server.start(), qPrintable(server.errorString()));
        // Made before the room is back, so only asking for them brings them.
        Library later;
        addSong(later, "/songs/c.mp3");
        goTo(later, "/songs/a.mp3");
        later.removeCurrentRecord();
        QTRY_VERIFY_WITH_TIMEOUT(back.count() > 0, Waits::eventMs);
        QTRY_COMPARE_WITH_TIMEOUT(namesOf(room), (QStringList{"00002-b.mp3", "00003-c.mp3"}), Waits::eventMs);
        QCOMPARE(reloaded.count(), 0);
        QCOMPARE(lost.count(), 1); // said once, however often it was tried
    }

    // A room works on one connection and listens on another, whatever it does in the
    // background (its playlist read, its search index built, a change followed), and
    // gives both back when it goes.
    void aRoomHoldsTwoConnections()
    {
        if (!LibraryBackend::isServer())
            QSKIP("only a server counts connections");
        // The server's sessions by process: the room's are those that were not there
        // before it (others may still be going away).
        const auto sessions = [this] {
            const QStringList pids = m_backend.sideQuery(
                "SELECT pid FROM pg_stat_activity WHERE datname = current_database() AND pid <> pg_backend_pid()");
            return QSet<QString>(pids.begin(), pids.end());
        };
        // Another program changes the library, on one connection made before the count.
        LibraryStore writer;
        writer.connect();
        writer.insertAllAsGiven({imported("00001", "/songs/a.mp3")});
        const QSet<QString> before = sessions();
        QSet<QString> rooms;
        {
            Library room;
            bool done = false;
            room.LoadPlaylistInBackground([&] { done = true; });
            QTRY_VERIFY_WITH_TIMEOUT(done && room.songIndex().isReady(), Waits::eventMs);
            writer.insertAllAsGiven({imported("00002", "/songs/b.mp3")});
            QTRY_COMPARE_WITH_TIMEOUT(room.playlistNames()->rowCount(), 2, Waits::eventMs);
            QTRY_VERIFY_WITH_TIMEOUT(room.songIndex().isReady(), Waits::eventMs);
            rooms = sessions() - before;
            QCOMPARE(rooms.size(), 2);
        }
        QTRY_VERIFY_WITH_TIMEOUT(!sessions().intersects(rooms), Waits::eventMs);
    }

    // Where following one by one would miss changes, or cost more than a reading, the
    // room reads the library whole, once.
    void aRoomTooFarBehindReadsTheLibraryWhole_data()
    {
        QTest::addColumn<Change>("change");
        QTest::addColumn<int>("songs");
        QTest::newRow("the log cut past the room") << Change([this](Library &other) {
            addSong(other, "/songs/新歌.mp3");
            // As when more changes came than the log keeps.
            QVERIFY(m_backend.sideStatement("UPDATE library_log SET cut = (SELECT max(seq) FROM library_change) + 1"));
            addSong(other, "/songs/又一首.mp3");
        }) << 3;
        QTest::newRow("more at once than is followed") << Change([](Library &) {
            QList<SongRecord> records;
            for (int i = 0; i < LibraryConnection::LoggedChangesAtOnce + 1; ++i)
                records << imported(SongRules::itemNumberText(100 + i), QStringLiteral("/old/%1.mpg").arg(i));
            LibraryStore store;
            store.connect();
            store.insertAllAsGiven(records);
        }) << 1 + LibraryConnection::LoggedChangesAtOnce + 1;
    }
    void aRoomTooFarBehindReadsTheLibraryWhole()
    {
        QFETCH(Change, change);
        QFETCH(int, songs);
        Library other;
        addSong(other, "/songs/a.mp3");
        Library room;
        room.LoadPlaylist();
        QSignalSpy reloaded(&room, &Library::playlistLoaded);
        QSignalSpy followed(&room, &Library::playlistFollowed);
        change(other);
        QTRY_COMPARE_WITH_TIMEOUT(room.playlistNames()->rowCount(), songs, Waits::eventMs);
        QTRY_VERIFY_WITH_TIMEOUT(followed.count() > 0, Waits::eventMs);
        QVERIFY(reloaded.count() > 0);
        QCOMPARE(room.playlistRows().records(), [&] {
            LibraryStore store;
            store.connect();
            return store.loadEntries().records();
        }());
    }
};

QTEST_GUILESS_MAIN(TestLibraryFollow)
#include "tst_libraryfollow.moc"
