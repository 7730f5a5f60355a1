// The real program on a session bus of its own, driven with playerctl as media keys and
// desktop shells drive it: what it says it plays and how, and what its commands do to
// the playlist (told by the playback log).
#include "core/SongRecord.h"
#include "tests/support/MediaFixtures.h"
#include "tests/support/OwnSessionBus.h"
#include "tests/support/PlayerProcess.h"
#include "tests/support/Waits.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

// Runs one player through a single story told slot by slot: Qt Test calls the slots in the order
// they are declared, and from the first played entry up to the quit each takes over the state the
// one before left in m_player. Commands and questions go out through playerctl(), while startsOf()
// and starts() check the playback log for what really began to play. Moving a slot or running one
// alone breaks the counts and track ids that later slots rely on. Only the last slot starts a
// player of its own, after the shared one has quit.
class TestMpris : public QObject {
    Q_OBJECT
    MediaFixtures m_media;
    // Declared before m_player and so destroyed after it: the folder with the songs outlasts the
    // player that has them open.
    QTemporaryDir m_songs;
    QStringList m_paths;
    std::unique_ptr<PlayerProcess> m_player;

    // playerctl's answer for the player, trimmed; its error output when it failed.
    static QString playerctl(const QStringList &arguments)
    {
        // Failures come back as text in the answer itself, so a comparison that fails shows the
        // reason. Commands that print nothing on success give an empty string, which is why
        // callers compare them with QString().
        QProcess process;
        process.start(QStringLiteral("playerctl"), QStringList{QStringLiteral("--player=vanto")} + arguments);
        if (!process.waitForFinished(Waits::eventMs))
            return QStringLiteral("(playerctl did not finish)");
        if (process.exitCode() != 0)
            return QStringLiteral("(failed) ") + QString::fromUtf8(process.readAllStandardError()).trimmed();
        return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
    }
    static QString status() { return playerctl({QStringLiteral("status")}); }
    static QString title() { return playerctl({QStringLiteral("metadata"), QStringLiteral("xesam:title")}); }
    // playerctl prints an object path in quotes.
    static QString trackId()
    {
        // Turns '/io/vanto/track/2_5' with its quotes into the bare path. The size check keeps a
        // lone quote from counting as both ends.
        QString id = playerctl({QStringLiteral("metadata"), QStringLiteral("mpris:trackid")});
        if (id.size() >= 2 && id.startsWith('\'') && id.endsWith('\''))
            id = id.mid(1, id.size() - 2);
        return id;
    }
    // Seconds; -1 when there is no answer.
    static double position()
    {
        // An error text does not parse as a number and gives -1, so a failed call can't pass for
        // the 0.0 of a stopped player.
        bool ok = false;
        const double seconds = playerctl({QStringLiteral("position")}).toDouble(&ok);
        return ok ? seconds : -1;
    }

    // The name the library gives entry `index`, as the song manager's scan names it.
    QString nameOf(int index) const
    {
        // Indexes count from 0 but item numbers from 1: entry 0 is named with number 1.
        return SongRules::displayName(SongRules::itemNumberText(index + 1), m_paths[index]);
    }
    qsizetype startsOf(int index) const
    {
        // Counts whole log lines equal to this text, not lines that merely contain the path.
        return m_player->playbackLog().count(QStringLiteral("playing: ") + m_paths[index]);
    }
    qsizetype starts() const
    {
        return m_player->playbackLog().filter(QRegularExpression(QStringLiteral("^playing: "))).size();
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(OwnSessionBus::entered() && qEnvironmentVariableIsSet("DBUS_SESSION_BUS_ADDRESS"),
                 "the test runs on a session bus of its own");
        QVERIFY2(!QStandardPaths::findExecutable(QStringLiteral("playerctl")).isEmpty(), "playerctl is installed");
        // Long enough never to end by themselves while the test acts.
        for (const QString name : {"a.wav", "b.wav", "c.wav"}) {
            m_paths << m_songs.filePath(name);
            QVERIFY(QFile::copy(m_media.toneOf(40), m_paths.last()));
        }
        m_player = std::make_unique<PlayerProcess>(m_paths);
        QVERIFY(m_player->start());
        // The name may turn up on the bus only after start() has returned, and the next slot asks
        // its questions without waiting.
        QTRY_VERIFY_WITH_TIMEOUT(playerctl({QStringLiteral("--list-all")}).split('\n').contains(QStringLiteral("vanto")),
                                 Waits::eventMs);
    }

    void nothingPlaysAtStart()
    {
        QCOMPARE(status(), QStringLiteral("Stopped"));
        QCOMPARE(position(), 0.0);
    }

    void theEntryThatPlaysIsTheTrack()
    {
        QVERIFY(m_player->playEntry(0));
        QTRY_COMPARE_WITH_TIMEOUT(status(), QStringLiteral("Playing"), Waits::eventMs);
        QCOMPARE(title(), nameOf(0));
        const QString id = trackId();
        // The id is two numbers joined by an underscore, the first without a leading zero: 1_0
        // fits, 0_1 does not.
        QVERIFY2(QRegularExpression(QStringLiteral("^/io/vanto/track/[1-9][0-9]*_[0-9]+$")).match(id).hasMatch(),
                 qPrintable(id));
        QCOMPARE(playerctl({QStringLiteral("metadata"), QStringLiteral("xesam:url")}),
                 QUrl::fromLocalFile(m_paths[0]).toString(QUrl::FullyEncoded));
    }

    void playPauseGoesBothWays()
    {
        QCOMPARE(playerctl({QStringLiteral("play-pause")}), QString());
        QTRY_COMPARE_WITH_TIMEOUT(status(), QStringLiteral("Paused"), Waits::eventMs);
        QCOMPARE(playerctl({QStringLiteral("play-pause")}), QString());
        QTRY_COMPARE_WITH_TIMEOUT(status(), QStringLiteral("Playing"), Waits::eventMs);
        QCOMPARE(startsOf(0), 1); // the same medium plays on
    }

    void aRelativeSeekMovesThePosition()
    {
        // Paused, the position stands still, so the jump can be measured: from 1.2 it has to land
        // within 0.1 of 6.2.
        QCOMPARE(playerctl({QStringLiteral("pause")}), QString());
        QTRY_COMPARE_WITH_TIMEOUT(status(), QStringLiteral("Paused"), Waits::eventMs);
        const double before = position();
        QVERIFY(before >= 0);
        QCOMPARE(playerctl({QStringLiteral("position"), QStringLiteral("5+")}), QString());
        QTRY_VERIFY2_WITH_TIMEOUT(qAbs(position() - (before + 5)) < 0.1,
                                  qPrintable(QStringLiteral("from %1 to %2").arg(before).arg(position())),
                                  Waits::eventMs);
        QCOMPARE(status(), QStringLiteral("Paused")); // a paused song stays paused
        QCOMPARE(playerctl({QStringLiteral("play")}), QString());
        QTRY_COMPARE_WITH_TIMEOUT(status(), QStringLiteral("Playing"), Waits::eventMs);
        QTRY_VERIFY_WITH_TIMEOUT(position() > before + 5, Waits::eventMs);
    }

    void nextStartsTheFollowingEntry()
    {
        const QString before = trackId();
        QCOMPARE(playerctl({QStringLiteral("next")}), QString());
        // The log and the bus metadata are separate sources, so each gets its own wait.
        QTRY_COMPARE_WITH_TIMEOUT(startsOf(1), 1, Waits::eventMs);
        QTRY_COMPARE_WITH_TIMEOUT(title(), nameOf(1), Waits::eventMs);
        QCOMPARE(status(), QStringLiteral("Playing"));
        QVERIFY(trackId() != before);
    }

    void previousTakesTheSongBackToItsStart()
    {
        // The song must be under way first, or a position of 0.0 afterwards would prove nothing.
        QTRY_VERIFY_WITH_TIMEOUT(position() > 0.5, Waits::eventMs);
        // Counts the starts of all entries, so a jump to a neighbour would show up too.
        const qsizetype before = starts();
        QCOMPARE(playerctl({QStringLiteral("previous")}), QString());
        QTRY_COMPARE_WITH_TIMEOUT(status(), QStringLiteral("Stopped"), Waits::eventMs);
        QCOMPARE(position(), 0.0);
        QCOMPARE(title(), nameOf(1));
        QCOMPARE(starts(), before); // no other entry was chosen
        QCOMPARE(playerctl({QStringLiteral("play")}), QString());
        QTRY_COMPARE_WITH_TIMEOUT(status(), QStringLiteral("Playing"), Waits::eventMs);
        QCOMPARE(title(), nameOf(1));
    }

    void aSongPlayedAgainIsANewTrack()
    {
        const QString before = trackId();
        QVERIFY(m_player->playEntry(1));
        // The "next" command logged the first start and this call the second; the "play" after
        // "previous" resumed the song without logging one. There is no wait, so the line must be
        // in the log when playEntry() returns.
        QCOMPARE(startsOf(1), 2);
        QTRY_VERIFY_WITH_TIMEOUT(trackId() != before, Waits::eventMs);
        QCOMPARE(title(), nameOf(1));
        // Cuts at the first underscore: 2_5 and 2_6 both leave a path ending in 2. Only the part
        // after it may differ between two plays of one entry.
        QCOMPARE(before.section('_', 0, 0), trackId().section('_', 0, 0)); // the same record
    }

    void quitEndsTheProgram()
    {
        QProcess send;
        // playerctl has no command for Quit. With --print-reply dbus-send waits for the answer, so
        // exit code 0 means the call was answered without an error.
        send.start(QStringLiteral("dbus-send"),
                   {QStringLiteral("--session"), QStringLiteral("--print-reply"),
                    QStringLiteral("--dest=org.mpris.MediaPlayer2.vanto"), QStringLiteral("/org/mpris/MediaPlayer2"),
                    QStringLiteral("org.mpris.MediaPlayer2.Quit")});
        QVERIFY(send.waitForFinished(Waits::eventMs));
        QCOMPARE(send.exitCode(), 0);
        QTRY_VERIFY_WITH_TIMEOUT(!m_player->isRunning(), Waits::eventMs);
        QTRY_VERIFY_WITH_TIMEOUT(!playerctl({QStringLiteral("--list-all")}).split('\n').contains(QStringLiteral("vanto")),
                                 Waits::eventMs);
    }

    void withoutASessionBusThePlayerStillPlays()
    {
        m_player.reset();
        const QByteArray address = qgetenv("DBUS_SESSION_BUS_ADDRESS");
        // The address is missing only while this player is created and started. It is put back
        // before the result is checked, because a failing QVERIFY leaves the slot at once and
        // would skip the restoring.
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");
        PlayerProcess player({m_paths[2]});
        const bool started = player.start();
        qputenv("DBUS_SESSION_BUS_ADDRESS", address);
        QVERIFY(started);
        QVERIFY(player.playEntry(0));
        // Counts the error lines that begin with this prefix; one is expected for the missing bus,
        // and the player has to keep running after it.
        const auto said = [&player] {
            return player.stderrLines().filter(QRegularExpression(QStringLiteral("^vanto\\.desktop: "))).size();
        };
        QTRY_COMPARE_WITH_TIMEOUT(said(), 1, Waits::eventMs);
        QVERIFY(player.isRunning());
    }
};

// Stands where QTEST_MAIN would; initTestCase() fails unless the bus of the test's own has been
// entered.
VANTO_TEST_MAIN_ON_OWN_BUS(TestMpris)
#include "tst_mpris.moc"
