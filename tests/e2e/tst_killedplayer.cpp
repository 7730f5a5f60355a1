// The real program killed while a ".dat" file plays under its temporary ".mpeg" name:
// the next start gives the file its name back, so the library entry points at it again.
// When its display goes away instead, it ends by itself, says so and gives the name
// back on its way out.
#include "tests/support/MediaFixtures.h"
#include "tests/support/PlayerProcess.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/Waits.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

class TestKilledPlayer : public QObject {
    Q_OBJECT
    TestEnvironment m_env;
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

    void lostDisplayEndsThePlayerAndGivesTheNameBack()
    {
        // An X server of the player's own, to take away from under it.
        QProcess server;
        server.start(QStringLiteral("Xvfb"), {"-displayfd", "1", "-screen", "0", "800x600x24", "-nolisten", "tcp"});
        QByteArray number;
        QTRY_VERIFY_WITH_TIMEOUT(number.append(server.readAllStandardOutput()).contains('\n'), Waits::eventMs);

        m_env.writeMpvConfig(TestEnvironment::nullAudioConfig());
        QTemporaryDir songs;
        const QString dat = songs.filePath(QStringLiteral("卡拉OK 04.dat"));
        const QString mpeg = songs.filePath(QStringLiteral("卡拉OK 04.mpeg"));
        QVERIFY(QFile::copy(m_media.path(MediaFixtures::Dat), dat));
        QProcess player;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("DISPLAY", ":" + QString::fromLatin1(number.trimmed()));
        env.insert("QT_QPA_PLATFORM", "xcb");
        env.insert("LANG", "C.UTF-8");
        player.setProcessEnvironment(env);
        player.start(QStringLiteral(VANTO_EXECUTABLE), {dat});
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(mpeg), Waits::eventMs); // it plays

        server.kill();
        QVERIFY(server.waitForFinished(Waits::eventMs));
        QVERIFY(player.waitForFinished(Waits::eventMs));
        const QString said = QString::fromUtf8(player.readAllStandardError());
        QCOMPARE(player.exitStatus(), QProcess::NormalExit);
        QCOMPARE(player.exitCode(), 1);
        QVERIFY2(said.contains(QStringLiteral("与显示的连接断开了")), qPrintable(said));
        QVERIFY(QFile::exists(dat));
        QVERIFY(!QFile::exists(mpeg));
    }
};

QTEST_MAIN(TestKilledPlayer)
#include "tst_killedplayer.moc"
