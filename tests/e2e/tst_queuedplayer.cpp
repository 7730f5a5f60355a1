// The real program with requests: they are sung in request order, then the playlist
// goes on in table order; killed while a request plays, the program starts again with
// the requests still waiting, and does not start playing by itself.
#include "tests/support/MediaFixtures.h"
#include "tests/support/PlayerProcess.h"
#include "tests/support/Waits.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

class TestQueuedPlayer : public QObject {
    Q_OBJECT
    MediaFixtures m_media;

    // The songs that started, in order, from the playback log.
    static QStringList started(const PlayerProcess &player)
    {
        QStringList songs;
        for (const QString &line : player.playbackLog())
            if (line.startsWith(QStringLiteral("playing: ")))
                songs << line.mid(9);
        return songs;
    }

private slots:
    void requestsSurviveAKill()
    {
        QTemporaryDir songs;
        QStringList paths;
        // c lasts while the others are requested, even on a slow machine; a and b long
        // enough to be killed while they play; two short ones.
        for (const auto &[name, source] : QList<QPair<QString, QString>>{
                 {"a.wav", m_media.toneOf(6)}, {"b.wav", m_media.toneOf(6)}, {"c.wav", m_media.toneOf(20)},
                 {"d.wav", m_media.path(MediaFixtures::Wav)}, {"e.wav", m_media.path(MediaFixtures::Wav)}}) {
            paths << songs.filePath(name);
            QVERIFY(QFile::copy(source, paths.last()));
        }

        PlayerProcess player(paths);
        QVERIFY(player.start());
        QVERIFY(player.requestEntry(2)); // nothing plays: c starts at once
        QTRY_COMPARE_WITH_TIMEOUT(started(player), QStringList{paths[2]}, Waits::eventMs);
        QVERIFY(player.requestEntry(0));
        QVERIFY(player.requestEntry(4));
        QCOMPARE(started(player), QStringList{paths[2]}); // they wait while c plays
        QTRY_COMPARE_WITH_TIMEOUT(started(player), (QStringList{paths[2], paths[0]}), Waits::eventMs);

        ::kill(pid_t(player.pid()), SIGKILL);
        QTRY_VERIFY_WITH_TIMEOUT(!player.isRunning(), Waits::eventMs);

        const qsizetype firstRun = started(player).size();
        QVERIFY(player.start());
        QCOMPARE(started(player).mid(firstRun), QStringList()); // the queue waits
        QVERIFY(player.playEntry(3));
        // d, then the request left (e), then the playlist goes on after e: round to a.
        QTRY_COMPARE_WITH_TIMEOUT(started(player).mid(firstRun), (QStringList{paths[3], paths[4], paths[0]}),
                                  Waits::eventMs);
    }
};

QTEST_MAIN(TestQueuedPlayer)
#include "tst_queuedplayer.moc"
