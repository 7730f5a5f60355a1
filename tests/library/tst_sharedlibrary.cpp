// One library that several players use: item numbers stay unique, each player hears of
// the others' changes, and what a server can do to a player (gone, a lost connection,
// a wrong password, a read-only role, another program's database) is reported with
// nothing lost. Runs on SQLite and, again, on a PostgreSQL server of its own.
#include "core/AppError.h"
#include "library/Library.h"
#include "library/LibraryAlias.h"
#include "library/LibraryStore.h"
#include "tests/support/ErrorOf.h"
#include "tests/support/LibraryBackend.h"
#include "tests/support/PostgresServer.h"
#include "tests/support/Waits.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {


// A new song saved as the song manager saves it: numbered under the lock.
void addSong(Library &library, const QString &path)
{
    library.appendRecord();
    library.setField(SongRecord::Path, path);
    library.saveRecord();
}

} // namespace

#define SERVER_ONLY()                                                                              \
    do {                                                                                           \
        if (!LibraryBackend::isServer())                                                           \
            QSKIP("what only a server does");                                                      \
    } while (false)

class TestSharedLibrary : public QObject {
    Q_OBJECT
    std::unique_ptr<QTemporaryDir> m_home;
    LibraryBackend m_backend;

    QString aliasFile() const { return m_home->filePath("config/vanto/databases.ini"); }
    void writeAlias(const QByteArray &text)
    {
        QFile file(aliasFile());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(text);
    }

    // The library's owner stores /songs/a.mp3.
    void seedOneSong()
    {
        Library seeded;
        seeded.openTable();
        addSong(seeded, "/songs/a.mp3");
    }

    // Makes "player" the role listener, with only `grants` on the library's tables.
    void useListener(const QString &grants)
    {
        PostgresServer &server = *m_backend.server();
        QVERIFY(server.runSql("DROP OWNED BY listener; DROP ROLE IF EXISTS listener", "vanto_test")
                || server.runSql("DROP ROLE IF EXISTS listener"));
        QVERIFY(server.runSql("CREATE ROLE listener LOGIN PASSWORD 'ear'"));
        QVERIFY(server.runSql(grants, "vanto_test"));
        QVERIFY(server.writePgpass(qEnvironmentVariable("PGPASSFILE"), "listener", "ear"));
        writeAlias("[player]\ndriver=postgresql\ndbname=vanto_test\nuser=listener\nhost="
                   + server.socketDirectory().toUtf8() + "\nport="
                   + QByteArray::number(server.port()) + "\n");
    }

private slots:
    void init()
    {
        m_home = std::make_unique<QTemporaryDir>();
        QVERIFY(QDir().mkpath(m_home->filePath("config/vanto")));
        QVERIFY2(m_backend.useHome(m_home->path()), qPrintable(m_backend.errorString()));
    }

    // Two players take turns adding songs: each new song gets the next free number,
    // whoever added the one before.
    void numbersStayUniqueBetweenPlayers()
    {
        Library first, second;
        first.openTable();
        second.openTable();
        // Both looked at the library before either added anything.
        QCOMPARE(first.nextItemNumber(), 1);
        QCOMPARE(second.nextItemNumber(), 1);
        for (int i = 0; i < 5; ++i) {
            addSong(first, QStringLiteral("/first/%1.mp3").arg(i));
            addSong(second, QStringLiteral("/second/%1.mp3").arg(i));
        }
        const QStringList numbers = m_backend.storedColumn("itemno");
        QCOMPARE(numbers.size(), 10);
        QCOMPARE(QSet<QString>(numbers.begin(), numbers.end()).size(), 10);
        QCOMPARE(numbers.last(), QStringLiteral("00010"));
        QCOMPARE(m_backend.storedColumn("name").last(), QStringLiteral("00010-4.mp3"));
    }

    void otherPlayersHearOfAChange()
    {
        Library player, other;
        player.LoadPlaylist();
        other.LoadPlaylist();
        QSignalSpy heard(&other, &Library::changedElsewhere);
        QSignalSpy heardOwn(&player, &Library::changedElsewhere);
        player.openTable();
        addSong(player, "/songs/新歌.mp3");
        QVERIFY(heard.wait(Waits::eventMs));
        other.LoadPlaylist();
        QCOMPARE(other.playlistNames()->stringList(), QStringList{"00001-新歌.mp3"});
        QCOMPARE(heardOwn.count(), 0); // its own change is no news to a player
    }

    // The song manager's table, open on another player's change, shows it at its next
    // move, standing on the record it stood on; a record being entered is kept.
    void openTableCatchesUpAtItsNextMove()
    {
        Library player, manager;
        player.openTable();
        addSong(player, "/songs/a.mp3");
        addSong(player, "/songs/b.mp3");
        manager.openTable();
        manager.lastRecord();
        QCOMPARE(manager.currentRecord()[SongRecord::Path], "/songs/b.mp3");
        manager.appendRecord();
        manager.setField(SongRecord::Path, "/songs/entering.mp3");

        QSignalSpy heard(&manager, &Library::changedElsewhere);
        player.firstRecord();
        player.removeCurrentRecord(); // a.mp3
        addSong(player, "/songs/c.mp3");
        QVERIFY(heard.wait(Waits::eventMs));
        QCOMPARE(manager.currentRecord()[SongRecord::Path], "/songs/entering.mp3"); // still being entered
        manager.cancelRecord();
        manager.priorRecord();
        QCOMPARE(manager.recordCount(), 2);
        QCOMPARE(manager.currentRecord()[SongRecord::Path], "/songs/b.mp3");
        manager.nextRecord();
        QCOMPARE(manager.currentRecord()[SongRecord::Path], "/songs/c.mp3");
    }

    // databases.ini as the README shows it, a comment after the service included.
    void aliasNamesTheServerByItsService()
    {
        SERVER_ONLY();
        writeAlias("[player]\ndriver=postgresql\nservice=vanto_test        ; a libpq service\n");
        LibraryStore store;
        store.connect();
        QCOMPARE(store.describe(), QStringLiteral("PostgreSQL service='vanto_test'"));
    }

    // Every operation works on a store that has not connected yet, in the connected
    // library's own SQL.
    void storeConnectsAtItsFirstOperation_data()
    {
        QTest::addColumn<int>("operation");
        QTest::newRow("load the playlist") << 0;
        QTest::newRow("add a song") << 1;
        QTest::newRow("highest number") << 2;
    }
    void storeConnectsAtItsFirstOperation()
    {
        QFETCH(int, operation);
        LibraryStore store;
        SongRecord record;
        record[SongRecord::Path] = "/songs/a.mp3";
        if (operation == 0)
            QCOMPARE(store.loadEntries().size(), 0);
        else if (operation == 1)
            QVERIFY(store.insertNumbered(record) > 0);
        else
            QCOMPARE(store.highestItemNumber(), 0);
        QVERIFY(store.isConnected());
    }

    void passwordInTheAliasIsRefused()
    {
        writeAlias("[player]\ndriver=postgresql\nservice=vanto_test\npassword=secret\n");
        Library library;
        const QString error = errorOf([&] { library.LoadPlaylist(); });
        QVERIFY2(error.contains("password=") && error.contains(".pgpass"), qPrintable(error));
        QVERIFY(library.playlistNames()->stringList().isEmpty());
    }

    void unreachableServerIsNamedAndRetried()
    {
        SERVER_ONLY();
        {
            Library seeded;
            seeded.openTable();
            addSong(seeded, "/songs/a.mp3");
        }
        QVERIFY(m_backend.server()->stop());
        Library library;
        const QString error = errorOf([&] { library.LoadPlaylist(); });
        QVERIFY(m_backend.server()->start());
        QVERIFY2(error.startsWith(QStringLiteral("无法连接歌曲库服务器 PostgreSQL service='vanto_test'")),
                 qPrintable(error));
        QVERIFY(library.playlistNames()->stringList().isEmpty());
        library.LoadPlaylist(); // the next load tries again
        QCOMPARE(library.playlistNames()->stringList(), QStringList{"00001-a.mp3"});
    }

    // The server ends the session between two changes (a restart): the change that meets
    // the lost connection goes through on a new one, stored once.
    void lostConnectionIsMadeAgainForTheNextChange()
    {
        SERVER_ONLY();
        Library library;
        library.openTable();
        addSong(library, "/songs/a.mp3");
        QVERIFY(m_backend.server()->terminateConnections("vanto_test"));
        addSong(library, "/songs/b.mp3");
        LibraryStore store;
        store.connect();
        const SongRows rows = store.loadEntries();
        QCOMPARE(rows.size(), 2);
        QCOMPARE(rows.path(1), "/songs/b.mp3");
        library.changeRequests([&](RequestQueue &queue) { queue.request(rows.rowId(0)); });
        QVERIFY(m_backend.server()->terminateConnections("vanto_test"));
        library.changeRequests([&](RequestQueue &queue) { queue.request(rows.rowId(1)); });
        QCOMPARE(store.loadQueue(Library::player()).size(), 2);
    }

    void wrongPasswordIsSaidSo()
    {
        SERVER_ONLY();
        const QString pgpass = m_home->filePath("wrong.pgpass");
        QVERIFY(m_backend.server()->writePgpass(pgpass, "singer", "not the password"));
        const QByteArray kept = qgetenv("PGPASSFILE");
        qputenv("PGPASSFILE", QFile::encodeName(pgpass));
        Library library;
        const QString error = errorOf([&] { library.LoadPlaylist(); });
        qputenv("PGPASSFILE", kept);
        QVERIFY2(error.contains(QStringLiteral("用户名或密码不对")), qPrintable(error));
    }

    // The grants of the README's room that may only play, and a role that may read all.
    void readOnlyRoleReadsAndIsRefusedChanges_data()
    {
        QTest::addColumn<QString>("grants");
        QTest::newRow("as the README grants")
            << "GRANT SELECT ON play, vanto_schema TO listener; "
               "GRANT SELECT, INSERT, UPDATE, DELETE ON queue_entry, channel_choice, song_sound TO listener;";
        QTest::newRow("every table readable")
            << "GRANT USAGE ON SCHEMA public TO listener; "
               "GRANT SELECT ON ALL TABLES IN SCHEMA public TO listener; "
               "GRANT SELECT, INSERT, UPDATE, DELETE ON queue_entry, channel_choice TO listener;";
    }
    void readOnlyRoleReadsAndIsRefusedChanges()
    {
        SERVER_ONLY();
        QFETCH(QString, grants);
        seedOneSong();
        useListener(grants);
        Library library;
        library.LoadPlaylist();
        QCOMPARE(library.playlistNames()->stringList(), QStringList{"00001-a.mp3"});
        // Its own requests and channel choices it keeps.
        library.changeRequests([&](RequestQueue &queue) { queue.request(library.playlistRecord(0)); });
        library.rememberChannel("/songs/a.mp3", ChannelChoice::Right);
        QVERIFY(library.rememberedChannel("/songs/a.mp3") == ChannelChoice::Right);
        // And what it finds of a song's sound, where the README's grants give the right.
        if (QString(QTest::currentDataTag()) == "as the README grants") {
            library.sounds().storeChoice("/songs/a.mp3", Rendition::Second);
            QCOMPARE(library.sounds().soundOf("/songs/a.mp3")->chosen, std::optional<Rendition>(Rendition::Second));
        }
        library.appendRecord();
        library.setField(SongRecord::Path, "/songs/b.mp3");
        const QString error = errorOf([&] { library.saveRecord(); });
        QVERIFY2(error.contains(QStringLiteral("没有写入歌曲库的权限")), qPrintable(error));
        QCOMPARE(m_backend.storedColumn("path"), QStringList{"/songs/a.mp3"});
        QCOMPARE(m_backend.sideQuery("SELECT count(*) FROM queue_entry"), QStringList{"1"});
    }

    void roleWithoutReadRightsIsToldSo_data()
    {
        QTest::addColumn<QString>("grants");
        QTest::addColumn<QString>("missing");
        QTest::newRow("no right on the version table")
            << "GRANT SELECT ON play TO listener; "
               "GRANT SELECT, INSERT, UPDATE, DELETE ON queue_entry, channel_choice TO listener;"
            << "GRANT SELECT ON vanto_schema TO listener";
        QTest::newRow("no use of the schema")
            << "REVOKE USAGE ON SCHEMA public FROM PUBLIC; "
               "GRANT SELECT ON play, vanto_schema TO listener;"
            << "GRANT USAGE ON SCHEMA public TO listener";
    }
    void roleWithoutReadRightsIsToldSo()
    {
        SERVER_ONLY();
        QFETCH(QString, grants);
        QFETCH(QString, missing);
        seedOneSong();
        useListener(grants);
        Library library;
        const QString error = errorOf([&] { library.LoadPlaylist(); });
        QVERIFY2(error.contains(missing), qPrintable(error));
        QVERIFY2(!error.contains(QStringLiteral("属于别的程序")), qPrintable(error));
        QCOMPARE(m_backend.storedColumn("path"), QStringList{"/songs/a.mp3"});
    }

    void anotherProgramsDatabaseIsLeftAlone()
    {
        QVERIFY2(m_backend.sideStatement("CREATE TABLE invoices (id INTEGER, total INTEGER)"),
                 qPrintable(m_backend.errorString()));
        Library library;
        const QString error = errorOf([&] { library.LoadPlaylist(); });
        QVERIFY2(error.contains(QStringLiteral("属于别的程序")) && error.contains("invoices"),
                 qPrintable(error));
        QVERIFY(!m_backend.sideStatement("SELECT itemno FROM play")); // nothing was created
    }
};

QTEST_GUILESS_MAIN(TestSharedLibrary)
#include "tst_sharedlibrary.moc"
