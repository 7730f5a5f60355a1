// The phone page of the real program, in the system's headless Chromium driven by
// playwright-core (tests/web/phone-page.mjs; `npm ci` in tests/web, which scripts/setup
// does): two phones request, follow the queue, skip and come back after a drop.
#include "tests/support/MediaFixtures.h"
#include "tests/support/PlayerProcess.h"
#include "tests/support/Waits.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

class TestPhonePage : public QObject {
    Q_OBJECT
    MediaFixtures m_media;

private slots:
    void twoPhonesInARoom()
    {
        QTemporaryDir songs;
        QStringList paths;
        for (const QString name : {"月亮代表我的心.wav", "吻别.wav", "长城长.wav"}) {
            paths << songs.filePath(name);
            QVERIFY(QFile::copy(m_media.toneOf(120), paths.last()));
        }
        PlayerProcess player(paths);
        QVERIFY(QDir().mkpath(player.home() + "/config/vanto"));
        QFile room(player.home() + "/config/vanto/room.ini");
        QVERIFY(room.open(QIODevice::WriteOnly));
        room.write("[web]\nenabled=true\nport=0\naddress=127.0.0.1\n");
        room.close();
        QVERIFY(player.start());
        const PlayerProcess::Run asked = player.runAnotherCopy({"--request-url"});
        QCOMPARE(asked.exitCode, 0);

        QProcess node;
        node.setProcessChannelMode(QProcess::MergedChannels);
        const QStringList arguments{QStringLiteral(VANTO_TESTS_DIR "/web/phone-page.mjs"), asked.out.trimmed(),
                                    qEnvironmentVariable("VANTO_PHONE_SHOTS")};
        node.start(QStringLiteral("node"), arguments);
        // Five steps of up to 90 s each (phone-page.mjs) on a loaded machine.
        QVERIFY2(node.waitForFinished(8 * Waits::eventMs), "the browser did not finish");
        const QString said = QString::fromUtf8(node.readAll());
        QVERIFY2(node.exitCode() == 0 && said.trimmed().endsWith("ok"), qPrintable(said));
        QVERIFY(player.isRunning());
        QVERIFY(player.stderrLines().join('\n').contains("playing: " + paths[2]) == false);
    }
};

QTEST_MAIN(TestPhonePage)
#include "tst_phonepage.moc"
