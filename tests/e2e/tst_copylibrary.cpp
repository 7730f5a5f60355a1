// Two copies of the real program add 500 songs each to one library at the same moment
// (vanto --copy-library, the way an SQLite library moves onto a shared server): every
// song gets a number of its own, the library stays whole, and a player that has the
// library open hears of the change and shows all of it. On SQLite and on PostgreSQL.
#include "core/SongRecord.h"
#include "library/Library.h"
#include "library/LibraryAlias.h"
#include "library/LibraryStore.h"
#include "tests/support/LibraryBackend.h"
#include "tests/support/Waits.h"

#include <QFile>
#include <QHash>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <vector>

class TestCopyLibrary : public QObject {
    Q_OBJECT
    QTemporaryDir m_home;
    LibraryBackend m_backend;

    // An SQLite library of `count` songs, numbered 1.. as the song manager numbers them.
    QString sourceLibrary(const QString &name, int count)
    {
        const QString directory = m_home.filePath(name);
        QDir().mkpath(directory);
        LibraryStore source(LibraryAlias::named(directory));
        source.connect();
        QList<SongRecord> records;
        for (int i = 0; i < count; ++i) {
            SongRecord record;
            record[SongRecord::Path] = QStringLiteral("/%1/歌 %2.mp3").arg(name).arg(i);
            record[SongRecord::Language] = QStringLiteral("国语");
            records.append(record);
        }
        source.insertAllNumbered(records);
        return directory;
    }

private slots:
    void initTestCase()
    {
        QDir().mkpath(m_home.filePath("config/vanto"));
        QVERIFY2(m_backend.useHome(m_home.path()), qPrintable(m_backend.errorString()));
    }

    void init()
    {
        LibraryStore(LibraryAlias::named("player")).connect(); // the table, where there is none yet
        QVERIFY2(m_backend.sideStatement("DELETE FROM play"), qPrintable(m_backend.errorString()));
    }

    void takenNumbersChangeNothingElse()
    {
        // The target already has 00001 and 00002; the song book brings titles of its own.
        const QString target = QStringLiteral("player");
        LibraryStore into(LibraryAlias::named(target));
        into.connect();
        QList<SongRecord> there;
        for (const QString path : {"/there/a.mp3", "/there/b.mp3"}) {
            SongRecord record;
            record[SongRecord::Path] = path;
            there.append(record);
        }
        into.insertAllNumbered(there);

        const QString source = m_home.filePath("songbook");
        QDir().mkpath(source);
        LibraryStore from(LibraryAlias::named(source));
        from.connect();
        const auto song = [](const QString &number, const QString &name, const QString &path) {
            SongRecord record;
            record[SongRecord::Itemno] = number;
            record[SongRecord::Name] = name;
            record[SongRecord::Language] = QStringLiteral("国语");
            record[SongRecord::Sing] = QStringLiteral("刘若英");
            record[SongRecord::Special] = QStringLiteral("我等你");
            record[SongRecord::Path] = path;
            return record;
        };
        const QList<SongRecord> book = {
            song("00002", "后来", "/ktv/hl.mpg"),                         // taken: a new number, its title
            song("00007", "很爱很爱你", "/ktv/hahan.mpg"),                  // free: as it was
            song("", "一辈子的孤单", "/ktv/ybzdgd.mpg"),                   // none: a new number
            song("00001", "00001-scan.mp3", "/ktv/scan.mp3"),              // the scan's name follows its number
        };
        for (const SongRecord &record : book)
            from.insert(record);

        QProcess copy;
        copy.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        copy.start(QStringLiteral(VANTO_EXECUTABLE), {"--copy-library", source, target});
        QVERIFY(copy.waitForFinished(Waits::eventMs));
        QCOMPARE(copy.exitCode(), 0);
        const QString said = QString::fromUtf8(copy.readAllStandardOutput());
        QVERIFY2(said.contains("00002 → 00003  后来"), qPrintable(said));
        QVERIFY2(said.contains("（无） → 00008  一辈子的孤单"), qPrintable(said));
        QVERIFY2(said.contains("00001 → 00009  00009-scan.mp3"), qPrintable(said));
        QVERIFY2(!said.contains("很爱很爱你"), qPrintable(said));

        QHash<QString, SongRecord> stored;
        for (const SongRecord &record : into.loadAll())
            stored.insert(record[SongRecord::Path], record);
        QCOMPARE(stored.size(), 6);
        const QStringList expectedNumbers = {"00003", "00007", "00008", "00009"};
        for (qsizetype i = 0; i < book.size(); ++i) {
            SongRecord expected = book[i];
            expected[SongRecord::Itemno] = expectedNumbers[i];
            if (i == 3)
                expected[SongRecord::Name] = "00009-scan.mp3";
            QCOMPARE(stored.value(expected[SongRecord::Path]).values, expected.values);
        }
    }

    // A song book moved onto the shared library from this room takes the room's media
    // roots: files under a mapped folder go in the root's form, others as they are.
    void filesUnderAMediaRootAreCopiedInTheRootsForm()
    {
        QFile room(m_home.filePath("config/vanto/room.ini"));
        QVERIFY(room.open(QIODevice::WriteOnly));
        room.write("[media]\n歌库=/mnt/ktv\n");
        room.close();
        const QString source = m_home.filePath("rooted");
        QDir().mkpath(source);
        LibraryStore from(LibraryAlias::named(source));
        from.connect();
        QList<SongRecord> book;
        for (const QString path : {"/mnt/ktv/国语/后来.mpg", "/home/ktv/独唱.mpg"}) {
            SongRecord record;
            record[SongRecord::Path] = path;
            book.append(record);
        }
        from.insertAllNumbered(book);

        QProcess copy;
        copy.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        copy.start(QStringLiteral(VANTO_EXECUTABLE), {"--copy-library", source, "player"});
        QVERIFY(copy.waitForFinished(Waits::eventMs));
        QFile::remove(room.fileName());
        QCOMPARE(copy.exitCode(), 0);
        QStringList paths = m_backend.storedColumn("path");
        paths.sort();
        QCOMPARE(paths, (QStringList{"/home/ktv/独唱.mpg", "@歌库/国语/后来.mpg"}));
    }

    void twoPlayersAddAtOnce()
    {
        const QStringList sources = {sourceLibrary("room1", 500), sourceLibrary("room2", 500)};
        Library watching;
        watching.LoadPlaylist();
        QSignalSpy heard(&watching, &Library::changedElsewhere);

        std::vector<std::unique_ptr<QProcess>> copies;
        for (const QString &source : sources) {
            auto copy = std::make_unique<QProcess>();
            copy->setProcessChannelMode(QProcess::ForwardedErrorChannel);
            copy->start(QStringLiteral(VANTO_EXECUTABLE), {"--copy-library", source, "player"});
            copies.push_back(std::move(copy));
        }
        for (auto &copy : copies) {
            QVERIFY(copy->waitForFinished(120000));
            QCOMPARE(copy->exitStatus(), QProcess::NormalExit);
            QCOMPARE(copy->exitCode(), 0);
            QVERIFY(copy->readAllStandardOutput().contains("500"));
        }

        const QStringList numbers = m_backend.storedColumn("itemno");
        QCOMPARE(numbers.size(), 1000);
        QCOMPARE(QSet<QString>(numbers.begin(), numbers.end()).size(), 1000);
        for (const QString &name : m_backend.storedColumn("name"))
            QVERIFY2(numbers.contains(SongRules::itemNumberOf(name)), qPrintable(name));
        if (!LibraryBackend::isServer())
            QCOMPARE(m_backend.sideQuery("PRAGMA integrity_check"), QStringList{"ok"});

        QVERIFY(heard.count() > 0 || heard.wait(Waits::eventMs));
        watching.LoadPlaylist();
        QCOMPARE(watching.playlistNames()->rowCount(), 1000);
    }
};

QTEST_GUILESS_MAIN(TestCopyLibrary)
#include "tst_copylibrary.moc"
