// The real program killed while a ".dat" file plays under its temporary ".mpeg" name:
// the next start gives the file its name back, so the library entry points at it again.
#include "tests/support/Waits.h"
#include "tests/support/MediaFixtures.h"
#include "tests/support/PlayerProcess.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

class TestKilledPlayer : public QObject {
    Q_OBJECT
    MediaFixtures m_media;

private slots:
    void killedWhileADatPlaysGetsItsNameBackAtTheNextStart()
    {
        QTemporaryDir songs;
        const QString dat = songs.filePath(QStringLiteral("卡拉OK 03.dat"));
        const QString mpeg = songs.filePath(QStringLiteral("卡拉OK 03.mpeg"));
        QVERIFY(QFile::copy(m_media.path(MediaFixtures::Dat), dat));

        PlayerProcess player({dat});
        QVERIFY(player.start());
        QVERIFY(player.playEntry(0));
        QVERIFY(QFile::exists(mpeg) && !QFile::exists(dat));

        ::kill(pid_t(player.pid()), SIGKILL);
        QTRY_VERIFY_WITH_TIMEOUT(!player.isRunning(), Waits::eventMs);
        QVERIFY(QFile::exists(mpeg) && !QFile::exists(dat)); // nothing ran at the end

        QVERIFY(player.start());
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(dat), Waits::eventMs);
        QVERIFY(!QFile::exists(mpeg));
    }
};

QTEST_MAIN(TestKilledPlayer)
#include "tst_killedplayer.moc"
