// The real program's command line: --help and --version without a window; files named
// play (the first) and are requested (the others in the library); a second copy hands
// its files to the first and ends; folders, missing files and messages on the socket
// that are no request do no harm; --request-url asks the running copy for the room's
// address.
#include "tests/support/MediaFixtures.h"
#include "tests/support/PlayerProcess.h"
#include "tests/support/Waits.h"
#include "tests/support/X11Windows.h"

#include <QDir>
#include <QFile>
#include <QLocalSocket>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

class TestCommandLine : public QObject {
    Q_OBJECT
    MediaFixtures m_media;

    static qsizetype timesPlayed(const PlayerProcess &player, const QString &path)
    {
        return player.playbackLog().count(QStringLiteral("playing: ") + path);
    }

private slots:
    void helpAndVersionNeedNoDisplay_data()
    {
        QTest::addColumn<QString>("option");
        QTest::addColumn<QString>("printed");
        QTest::newRow("--help") << "--help" << "usage: vanto [FILE...]";
        QTest::newRow("--version") << "--version" << "vanto 0.";
    }
    void helpAndVersionNeedNoDisplay()
    {
        QFETCH(QString, option);
        QFETCH(QString, printed);
        QProcess vanto;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove("DISPLAY");
        env.insert("QT_QPA_PLATFORM", "xcb"); // a window would fail without a display
        vanto.setProcessEnvironment(env);
        vanto.start(QStringLiteral(VANTO_EXECUTABLE), {option});
        QVERIFY(vanto.waitForFinished(Waits::eventMs));
        QCOMPARE(vanto.exitCode(), 0);
        QVERIFY(QString::fromUtf8(vanto.readAllStandardOutput()).contains(printed));
    }

    void filesPlayAreRequestedAndHandedOver()
    {
        QTemporaryDir songs;
        QStringList paths;
        for (const QString name : {"a.wav", "b.wav", "c 丙.wav"}) {
            paths << songs.filePath(name);
            QVERIFY(QFile::copy(m_media.path(MediaFixtures::Wav), paths.last()));
        }
        const QString outside = songs.filePath("outside.wav");
        QVERIFY(QFile::copy(m_media.path(MediaFixtures::Wav), outside));

        PlayerProcess player(paths);
        player.setArguments({paths[0], outside, paths[1]});
        QVERIFY(player.start());
        QTRY_COMPARE_WITH_TIMEOUT(timesPlayed(player, paths[0]), 1, Waits::eventMs);
        // b was requested: it follows a, whatever the table's order says.
        QTRY_COMPARE_WITH_TIMEOUT(timesPlayed(player, paths[1]), 1, Waits::eventMs);
        QVERIFY(player.stderrLines().join('\n').contains("没有加入已点：" + outside));

        // A second copy, started from the songs' folder with a relative name.
        const PlayerProcess::Run second = player.runAnotherCopy({"c 丙.wav"}, songs.path());
        QCOMPARE(second.exitCode, 0);
        QTRY_COMPARE_WITH_TIMEOUT(timesPlayed(player, paths[2]), 1, Waits::eventMs);

        const PlayerProcess::Run folder = player.runAnotherCopy({songs.path()});
        QCOMPARE(folder.exitCode, 0);
        QVERIFY(folder.err.contains("是文件夹"));

        // Bytes on the socket that are no request: logged, nothing done.
        QLocalSocket socket;
        const QDir run(QDir(player.home()).filePath("run"));
        const QStringList sockets = run.entryList({"Vanto-*.instance"}, QDir::System);
        QCOMPARE(sockets.size(), 1);
        socket.connectToServer(run.filePath(sockets.first()));
        QVERIFY(socket.waitForConnected(Waits::eventMs));
        socket.write(QByteArray("\x00\x00\x00\x02\x00\x00\x00\x04open\x00\x00\x00\x05rm -r", 21));
        QVERIFY(socket.waitForBytesWritten(Waits::eventMs));
        socket.disconnectFromServer();
        QTRY_VERIFY_WITH_TIMEOUT(player.stderrLines().join('\n').contains("no request"), Waits::eventMs);
        QVERIFY(player.isRunning());
        QCOMPARE(player.runAnotherCopy({paths[0]}).exitCode, 0);
        QTRY_COMPARE_WITH_TIMEOUT(timesPlayed(player, paths[0]), 2, Waits::eventMs);

        // A missing file: the error box "打开" would show; the window stays. The box's own
        // event loop sees the sender go; closing it must not touch that connection again.
        QCOMPARE(player.runAnotherCopy({songs.filePath("missing.wav")}).exitCode, 0);
        QVERIFY(waitForMappedWindow(player.pid(), "Vanto", Waits::eventMs));
        QVERIFY(pressKeyUntilGone(player.pid(), "Vanto", "Return", Waits::eventMs));
        QVERIFY(player.isRunning());
        QCOMPARE(player.runAnotherCopy({paths[1]}).exitCode, 0);
        QTRY_COMPARE_WITH_TIMEOUT(timesPlayed(player, paths[1]), 2, Waits::eventMs);
        QVERIFY(player.isRunning());
    }

    // Asked of the running copy: its room's address, which answers; off, or no copy
    // running, it says so and exits 1.
    void theRoomsAddressIsAskedOfTheRunningCopy_data()
    {
        QTest::addColumn<bool>("requestsOn");
        QTest::newRow("扫码点歌 on") << true;
        QTest::newRow("off") << false;
    }
    void theRoomsAddressIsAskedOfTheRunningCopy()
    {
        QFETCH(bool, requestsOn);
        PlayerProcess player({});
        const PlayerProcess::Run alone = player.runAnotherCopy({"--request-url"});
        QCOMPARE(alone.exitCode, 1);
        QVERIFY2(alone.err.contains("没有在运行"), qPrintable(alone.err));
        QVERIFY(QDir().mkpath(player.home() + "/config/vanto"));
        QFile room(player.home() + "/config/vanto/room.ini");
        QVERIFY(room.open(QIODevice::WriteOnly));
        room.write(requestsOn ? "[web]\nenabled=true\nport=0\naddress=127.0.0.1\n" : "[web]\nenabled=false\n");
        room.close();
        QVERIFY(player.start());
        const PlayerProcess::Run asked = player.runAnotherCopy({"--request-url"});
        QVERIFY(player.isRunning());
        if (!requestsOn) {
            QCOMPARE(asked.exitCode, 1);
            QVERIFY2(asked.err.contains("没有开启"), qPrintable(asked.err));
            return;
        }
        QCOMPARE(asked.exitCode, 0);
        QFile token(player.home() + "/config/vanto/room-token");
        QVERIFY(token.open(QIODevice::ReadOnly));
        const QString url = asked.out.trimmed();
        QVERIFY2(url.startsWith("http://127.0.0.1:") && url.endsWith("/r/" + QString::fromLatin1(token.readAll()).trimmed() + "/"),
                 qPrintable(url));
        QNetworkAccessManager client;
        std::unique_ptr<QNetworkReply> reply(client.get(QNetworkRequest(QUrl(url + "api/queue"))));
        QTRY_VERIFY_WITH_TIMEOUT(reply->isFinished(), Waits::eventMs);
        QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
    }
};

QTEST_MAIN(TestCommandLine)
#include "tst_commandline.moc"
