// Two copies of the real program add 500 songs each to one library at the same moment
// (vanto --copy-library, the way an SQLite library moves onto a shared server): every
// song gets a number of its own, the library stays whole, and a player that has the
// library open hears of the change and shows all of it. On SQLite and on PostgreSQL.
#include "tests/support/Waits.h"
#include "core/SongRecord.h"
#include "platform/Library.h"
#include "platform/LibraryAlias.h"
#include "platform/LibraryStore.h"
#include "tests/support/LibraryBackend.h"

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
