// The main window on the session bus, called as a desktop shell calls it, from a
// connection of its own: commands run the window's own handlers, stale or impossible
// positions are ignored, failures come back as D-Bus errors, and the bus hears of
// changes, never of the progress tick.
#include "app/MprisBridge.h"
#include "desktop/MprisService.h"
#include "session/PlaybackSession.h"
#include "tests/support/MediaFixtures.h"
#include "tests/support/OwnSessionBus.h"
#include "tests/support/ScriptedDialogs.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/TestSupport.h"
#include "tests/support/Waits.h"
#include "ui/MainWindow.h"
#include "ui/Windows.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusVariant>
#include <QFileInfo>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QTest>

#include <limits>
#include <QUrl>

#include <memory>

namespace {
// Both sides of the test use these names: the client's calls are addressed with them, and
// BusListener compares the interface in each PropertiesChanged with playerInterface.
const QString playerInterface = QStringLiteral("org.mpris.MediaPlayer2.Player");
const QString rootInterface = QStringLiteral("org.mpris.MediaPlayer2");
const QString propertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");
// Positions, lengths and offsets go over MPRIS in microseconds, so 5 * second is 5000000, and the
// slack below comes to 33333 + 1000 = 34333.
constexpr qint64 second = 1000000;
// One device unit (1/30 s) and a little: what a position may be off by.
constexpr qint64 unitSlack = second / 30 + 1000;
} // namespace

// What the player told the bus.
class BusListener : public QObject {
    Q_OBJECT
public:
    // Kept in order of arrival and compared as a whole by several tests, so a surplus announcement
    // fails them just as a missing one does.
    QList<QVariantMap> changes; // the Player interface's PropertiesChanged
    QList<qlonglong> seeks;

    // Called once the player is up and after each open(), so that a test counts only what its own
    // steps cause.
    void clear()
    {
        changes.clear();
        seeks.clear();
    }

public slots:
    // PropertiesChanged carries the interface as an argument and comes from one object path for
    // all of them, so changes of other interfaces are dropped here. The third parameter is unused
    // but has to stay: the SLOT signature in initTestCase names it.
    void propertiesChanged(const QString &interface, const QVariantMap &changed, const QStringList &)
    {
        if (interface == playerInterface)
            changes.append(changed);
    }
    void seeked(qlonglong position) { seeks.append(position); }
};

// Each test gets a fresh window and bridge from init() and loses them in cleanup(), while the
// client connection, the listener and the media files last for the whole run. Client and player
// share one thread, so a test sees an answer or a signal only while an event loop runs: inside
// ask(), or in one of the QTRY macros.
class TestMprisBridge : public QObject {
    Q_OBJECT
    TestEnvironment m_env;
    MediaFixtures m_media;
    // A placeholder with no bus behind it, since QDBusConnection has no default constructor;
    // initTestCase puts the real connection in its place.
    QDBusConnection m_client{QString()};
    BusListener m_heard;
    std::unique_ptr<ShownPlayer> m_player;
    std::unique_ptr<MprisBridge> m_bridge;

    // A call from the client's side, answered while this thread goes on serving the
    // player. The player tells the bus what a command changed after its answer: a look
    // at a property after the command comes back after that.
    QDBusMessage call(const QString &interface, const QString &method, const QVariantList &arguments = {})
    {
        // The extra read works as a barrier: the bus keeps one sender's messages in order, so once
        // its answer is in, the signals sent before it have arrived too. That is why tests can
        // check m_heard right after a command, without waiting. "Get" is left out because
        // property() itself comes through here and would otherwise call itself without end.
        const QDBusMessage reply = ask(interface, method, arguments);
        if (method != QStringLiteral("Get"))
            property(QStringLiteral("CanControl"));
        return reply;
    }
    // Sends the call asynchronously and waits in an event loop. A blocking call would hold up the
    // very thread that has to answer it, and would end in a timeout.
    QDBusMessage ask(const QString &interface, const QString &method, const QVariantList &arguments)
    {
        QDBusMessage message = QDBusMessage::createMethodCall(QLatin1String(MprisService::busName),
                                                              QLatin1String(MprisService::objectPath),
                                                              interface, method);
        message.setArguments(arguments);
        QDBusPendingCallWatcher watcher(m_client.asyncCall(message, Waits::eventMs));
        QSignalSpy answered(&watcher, &QDBusPendingCallWatcher::finished);
        // Waits only while the answer is still out, as a signal that has already gone would not
        // come again. If no answer comes in time, the result is not a ReplyMessage, and the tests
        // that check the type fail there.
        if (!watcher.isFinished())
            answered.wait(Waits::eventMs);
        return watcher.reply();
    }
    // The value of a Get comes wrapped in a QDBusVariant. An error reply holds none, so the result
    // is then an invalid QVariant, which reads as an empty string, 0 or false.
    QVariant property(const QString &name, const QString &interface = playerInterface)
    {
        const QDBusMessage reply = call(propertiesInterface, QStringLiteral("Get"), {interface, name});
        return reply.arguments().value(0).value<QDBusVariant>().variant();
    }
    // A map nested inside a variant arrives still marshalled, as a QDBusArgument, so a plain
    // toMap() would not unpack it; qdbus_cast does.
    QVariantMap metadata() { return qdbus_cast<QVariantMap>(property(QStringLiteral("Metadata"))); }
    QString trackId() { return metadata().value(QStringLiteral("mpris:trackid")).value<QDBusObjectPath>().path(); }
    QString status() { return property(QStringLiteral("PlaybackStatus")).toString(); }
    qlonglong position() { return property(QStringLiteral("Position")).toLongLong(); }
    // The caption names what a press would do next, not the present state: 暂停 while playing, 播放
    // while paused.
    QString pauseCaption() { return control<QPushButton>(mainform, "b2")->text(); }

    // Opens `file` through the open button and waits until the bus has heard of it.
    void open(const QString &file)
    {
        // The answer has to be in place before the click, which is what asks for a file.
        m_player->dialogs.openAnswers = {file};
        click(mainform, "b1");
        QTRY_VERIFY_WITH_TIMEOUT(!m_heard.changes.isEmpty()
                                     && m_heard.changes.last().value(QStringLiteral("PlaybackStatus")) == "Playing",
                                 Waits::eventMs);
        // Drops the announcements of the opening itself, so the caller starts from an empty list
        // with the song playing.
        m_heard.clear();
    }

private slots:
    void initTestCase()
    {
        // Comes before the first connection, so that nothing is ever called or announced on the
        // desktop's real session bus.
        QVERIFY2(OwnSessionBus::entered(), "the test runs on a session bus of its own");
        m_env.writeMpvConfig(TestEnvironment::nullAudioConfig());
        // A connection with its own name is separate from the shared
        // QDBusConnection::sessionBus(), so the calls really travel over the bus as those of
        // another program would.
        m_client = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("desktop shell"));
        QVERIFY(m_client.isConnected());
        // The empty service name accepts the signal from any sender; the object path and interface
        // do the narrowing.
        QVERIFY(m_client.connect(QString(), QLatin1String(MprisService::objectPath), propertiesInterface,
                                 QStringLiteral("PropertiesChanged"), &m_heard,
                                 SLOT(propertiesChanged(QString, QVariantMap, QStringList))));
        QVERIFY(m_client.connect(QString(), QLatin1String(MprisService::objectPath), playerInterface,
                                 QStringLiteral("Seeked"), &m_heard, SLOT(seeked(qlonglong))));
        // Asks for the media once up front, so that a file that can't be provided stops the run
        // here and not as a puzzling timeout in a later test.
        QVERIFY(!m_media.toneOf(20).isEmpty());
        QVERIFY(!m_media.path(MediaFixtures::Avi).isEmpty());
    }

    void init()
    {
        // The window comes first: the bridge is built from the session and the library, and its
        // actions call into mainform.
        m_player = std::make_unique<ShownPlayer>();
        m_bridge = std::make_unique<MprisBridge>(
            *Windows::session(), *Windows::library(),
            MprisBridge::WindowActions{[] { mainform->restoreFromAnotherCopy(); }, [] { mainform->b11Click(); }});
        QVERIFY(m_bridge->start());
        // Whatever was announced while starting is not part of any test; volumeIsTheOverallSlider,
        // for one, expects exactly one change after its first step.
        m_heard.clear();
    }

    void cleanup()
    {
        // The reverse of init(): the bridge goes while the session, library and window it was
        // built on still exist.
        m_bridge.reset();
        m_player.reset();
    }

    void cleanupTestCase()
    {
        // QtDBus keeps a named connection open by itself until it is disconnected by that name,
        // whatever happens to m_client.
        QDBusConnection::disconnectFromBus(QStringLiteral("desktop shell"));
    }

    // The state before anything is opened: the player can be controlled, but there is nothing to
    // play and the track is the NoTrack path that MPRIS reserves for this.
    void thePlayerIntroducesItself()
    {
        QCOMPARE(property(QStringLiteral("Identity"), rootInterface).toString(), QStringLiteral("Vanto播放器"));
        QCOMPARE(property(QStringLiteral("DesktopEntry"), rootInterface).toString(), QStringLiteral("vanto"));
        QVERIFY(property(QStringLiteral("SupportedMimeTypes"), rootInterface).toStringList().contains("video/x-msvideo"));
        QCOMPARE(status(), QStringLiteral("Stopped"));
        QCOMPARE(trackId(), QStringLiteral("/org/mpris/MediaPlayer2/TrackList/NoTrack"));
        QCOMPARE(property(QStringLiteral("CanPlay")).toBool(), false);
        QCOMPARE(property(QStringLiteral("CanControl")).toBool(), true);
    }

    // Goes through the button by hand and not through open(), which would clear the very
    // announcements counted at the end.
    void aFileOpenedOnItsOwnIsTheTrack()
    {
        const QString file = m_media.path(MediaFixtures::Avi);
        m_player->dialogs.openAnswers = {file};
        click(mainform, "b1");
        QTRY_COMPARE_WITH_TIMEOUT(status(), QStringLiteral("Playing"), Waits::eventMs);
        const QVariantMap track = metadata();
        QCOMPARE(track.value(QStringLiteral("xesam:title")).toString(), QFileInfo(file).fileName());
        // The URL is compared in its fully encoded form, so spaces and non-ASCII characters in the
        // path have to be escaped on the bus.
        QCOMPARE(track.value(QStringLiteral("xesam:url")).toString(), QUrl::fromLocalFile(file).toString(QUrl::FullyEncoded));
        QVERIFY(qAbs(track.value(QStringLiteral("mpris:length")).toLongLong()
                     - qint64(MediaFixtures::videoSeconds * second)) <= unitSlack);
        QVERIFY(!track.contains(QStringLiteral("xesam:artist")));
        QVERIFY(trackId().startsWith(QStringLiteral("/io/vanto/track/0_")));
        QCOMPARE(property(QStringLiteral("CanSeek")).toBool(), true);
        // The bus heard of the new track and its status once, after the opening.
        QTRY_VERIFY_WITH_TIMEOUT(!m_heard.changes.isEmpty(), Waits::eventMs);
        QCOMPARE(m_heard.changes.size(), 1);
        QCOMPARE(m_heard.changes.first().value(QStringLiteral("PlaybackStatus")).toString(), QStringLiteral("Playing"));
        QCOMPARE(qdbus_cast<QVariantMap>(m_heard.changes.first().value(QStringLiteral("Metadata")))
                     .value(QStringLiteral("mpris:trackid")).value<QDBusObjectPath>().path(),
                 trackId());
        QVERIFY(m_player->errors.isEmpty());
    }

    // Checks each command three ways: the button's caption, the status on the bus and the
    // session's tracking. PlayPause toggles, while Play and Pause aim at a state and leave it
    // alone if it is already reached.
    void commandsRunTheWindowsOwnHandlers()
    {
        open(m_media.toneOf(20));
        QCOMPARE(pauseCaption(), QStringLiteral("暂停"));

        QCOMPARE(call(playerInterface, QStringLiteral("PlayPause")).type(), QDBusMessage::ReplyMessage);
        QCOMPARE(pauseCaption(), QStringLiteral("播放"));
        QCOMPARE(status(), QStringLiteral("Paused"));
        QVERIFY(!Windows::session()->isTracking());
        // Pause asked again changes nothing: the button is not pressed a second time.
        call(playerInterface, QStringLiteral("Pause"));
        QCOMPARE(pauseCaption(), QStringLiteral("播放"));
        // One entry for two commands: PlayPause brought "Paused", and the Pause after it added
        // nothing.
        QCOMPARE(m_heard.changes, (QList<QVariantMap>{{{QStringLiteral("PlaybackStatus"), QStringLiteral("Paused")}}}));

        call(playerInterface, QStringLiteral("Play"));
        QCOMPARE(pauseCaption(), QStringLiteral("暂停"));
        QCOMPARE(status(), QStringLiteral("Playing"));
        QVERIFY(Windows::session()->isTracking());

        // Stop leaves the song at its start; Play starts it from there.
        QTRY_VERIFY_WITH_TIMEOUT(position() > 0, Waits::eventMs);
        // The position was seen above 0 just before, so the 0 read below shows that Stop went back
        // to the start.
        call(playerInterface, QStringLiteral("Stop"));
        QCOMPARE(status(), QStringLiteral("Stopped"));
        QCOMPARE(position(), 0);
        call(playerInterface, QStringLiteral("Play"));
        QCOMPARE(status(), QStringLiteral("Playing"));
        QVERIFY(m_player->errors.isEmpty());
    }

    void positionsForAnotherTrackOrOutsideTheSongAreIgnored()
    {
        open(m_media.toneOf(20));
        // Paused, so that the position stands still and any move can be put down to the call under
        // test.
        call(playerInterface, QStringLiteral("Pause"));
        const QString id = trackId();
        const qlonglong length = metadata().value(QStringLiteral("mpris:length")).toLongLong();
        const qlonglong before = position();
        const auto setPosition = [&](const QString &track, qlonglong at) {
            return call(playerInterface, QStringLiteral("SetPosition"),
                        {QVariant::fromValue(QDBusObjectPath(track)), at});
        };
        // An ignored position still gets an ordinary reply, not an error. The four refused calls
        // cover an unknown track, the NoTrack path, just below 0 and one second past the end.
        QCOMPARE(setPosition(QStringLiteral("/io/vanto/track/0_999"), 5 * second).type(), QDBusMessage::ReplyMessage);
        setPosition(QStringLiteral("/org/mpris/MediaPlayer2/TrackList/NoTrack"), 5 * second);
        setPosition(id, -1);
        setPosition(id, length + second);
        // The pause may still let one position step through after it was asked for; any
        // of the refused jumps would have gone seconds away.
        QVERIFY2(qAbs(position() - before) <= unitSlack, qPrintable(QString::number(position() - before)));
        QCOMPARE(m_heard.seeks, QList<qlonglong>());

        // The same 5 s as in the refused calls, now with the current track's id, so only the id
        // makes the difference.
        setPosition(id, 5 * second);
        QCOMPARE(m_heard.seeks.size(), 1);
        QVERIFY(qAbs(m_heard.seeks.first() - 5 * second) <= unitSlack);
        // Within one of the device's position steps (1/30 s) of what was announced.
        QVERIFY2(qAbs(position() - m_heard.seeks.first()) <= unitSlack,
                 qPrintable(QString("%1 against %2").arg(position()).arg(m_heard.seeks.first())));
        QCOMPARE(status(), QStringLiteral("Paused"));
        QCOMPARE(pauseCaption(), QStringLiteral("播放"));

        // A relative seek counts from where the song is, which may already be a step
        // from 5 s; it lands within one further step of that.
        const qlonglong from = position();
        call(playerInterface, QStringLiteral("Seek"), {qlonglong(2 * second)});
        QCOMPARE(m_heard.seeks.size(), 2);
        QVERIFY2(qAbs(m_heard.seeks.last() - (from + 2 * second)) <= unitSlack,
                 qPrintable(QString("seeked from %1 to %2, now at %3")
                                .arg(from).arg(m_heard.seeks.last()).arg(position())));
        // From about 7 s, going back 60 s would land near -53 s; it is held at 0, and the jump is
        // still announced.
        call(playerInterface, QStringLiteral("Seek"), {qlonglong(-60 * second)});
        QCOMPARE(m_heard.seeks.size(), 3);
        QCOMPARE(m_heard.seeks.last(), 0);
        QCOMPARE(position(), 0);
        // Jumps within a song keep its track id, so a client's later SetPosition with that id
        // stays valid.
        QCOMPARE(trackId(), id);
    }

    void seeksAtTheLimits_data()
    {
        QTest::addColumn<qlonglong>("offset");
        QTest::addColumn<bool>("ends");
        // Added to the 5 s where the song stands, this offset no longer fits in 64 bits, so a
        // plain sum would overflow; it has to count as past the end.
        QTest::newRow("largest offset") << std::numeric_limits<qlonglong>::max() << true;
        // 5 s + 21 s = 26 s, past the end of the 20 s tone.
        QTest::newRow("just past the end") << qlonglong(21 * second) << true;
        QTest::newRow("smallest offset") << std::numeric_limits<qlonglong>::min() << false;
        QTest::newRow("far before the start") << qlonglong(-3600 * second) << false;
    }
    void seeksAtTheLimits()
    {
        QFETCH(qlonglong, offset);
        QFETCH(bool, ends);
        open(m_media.toneOf(20));
        call(playerInterface, QStringLiteral("Pause"));
        // Starts at 5 s, away from both ends, so that each offset has to cross a limit to get
        // there.
        call(playerInterface, QStringLiteral("SetPosition"),
             {QVariant::fromValue(QDBusObjectPath(trackId())), qlonglong(5 * second)});
        QCOMPARE(call(playerInterface, QStringLiteral("Seek"), {offset}).type(), QDBusMessage::ReplyMessage);
        if (ends) {
            // As when the song comes to its end: nothing follows it here, so it stops there.
            QTRY_COMPARE_WITH_TIMEOUT(status(), QStringLiteral("Stopped"), Waits::eventMs);
            // Tells running to the end apart from the Stop command, which also gives "Stopped" but
            // puts the position at 0.
            QVERIFY2(position() != 0, qPrintable(QString::number(position())));
        } else {
            // Held at the start, the song keeps its paused state; only running past the end stops
            // it.
            QTRY_COMPARE_WITH_TIMEOUT(position(), 0, Waits::eventMs);
            QCOMPARE(status(), QStringLiteral("Paused"));
        }
        QVERIFY(m_player->errors.isEmpty());
    }

    void theProgressTickTellsTheBusNothing()
    {
        open(m_media.toneOf(20));
        // The slider's own changes serve as the clock: three of them prove that the tick ran while
        // the bus stayed silent. MPRIS clients ask for Position when they want it.
        QSignalSpy ticks(control<QSlider>(mainform, "sb1"), &QSlider::valueChanged);
        QTRY_VERIFY_WITH_TIMEOUT(ticks.size() >= 3, Waits::eventMs);
        QVERIFY(position() >= 2 * second);
        QCOMPARE(m_heard.changes, QList<QVariantMap>());
        QCOMPARE(m_heard.seeks, QList<qlonglong>());
    }

    void aReleaseOnTheProgressSliderIsAJump()
    {
        open(m_media.toneOf(20));
        auto *slider = control<QSlider>(mainform, "sb1");
        // The slider counts in thirtieths of a second, so 300 stands for 10 s, which is 10000000
        // on the bus.
        slider->setValue(10 * 30);
        QTest::mouseRelease(slider, Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(m_heard.seeks.size(), 1, Waits::eventMs);
        QVERIFY(qAbs(m_heard.seeks.first() - 10 * second) <= unitSlack);
    }

    void volumeIsTheOverallSlider()
    {
        auto *slider = control<QSlider>(mainform, "suiTrackBar1");
        // The slider runs to 255, which the bus sees as 1.0. QSlider signals only a real change,
        // so this step relies on the slider not standing at 255 already.
        slider->setValue(255);
        QTRY_COMPARE_WITH_TIMEOUT(m_heard.changes.size(), 1, Waits::eventMs);
        QCOMPARE(m_heard.changes.first(), (QVariantMap{{QStringLiteral("Volume"), 1.0}}));

        // Set takes its value as a variant, hence the QDBusVariant inside the QVariant. 0.2 * 255
        // = 51 on the slider, and 51 / 255 reads back as 0.2.
        call(propertiesInterface, QStringLiteral("Set"),
             {playerInterface, QStringLiteral("Volume"), QVariant::fromValue(QDBusVariant(0.2))});
        QCOMPARE(slider->value(), 51);
        QCOMPARE(Windows::session()->sliderLevel(), 51); // sent to the output
        QCOMPARE(property(QStringLiteral("Volume")).toDouble(), 0.2);
        // A volume below 0 is taken as 0, not refused, and the bus hears 0.0 and not the -3.0 that
        // was sent.
        call(propertiesInterface, QStringLiteral("Set"),
             {playerInterface, QStringLiteral("Volume"), QVariant::fromValue(QDBusVariant(-3.0))});
        QCOMPARE(slider->value(), 0);
        QCOMPARE(m_heard.changes, (QList<QVariantMap>{{{QStringLiteral("Volume"), 1.0}},
                                                      {{QStringLiteral("Volume"), 0.2}},
                                                      {{QStringLiteral("Volume"), 0.0}}}));
    }

    void raiseBringsTheWindowBack()
    {
        mainform->showMinimized();
        // Minimizing and restoring may take effect only after the window system has answered, so
        // both are waited for; otherwise Raise could meet a window that is not minimized yet.
        QTRY_VERIFY_WITH_TIMEOUT(mainform->isMinimized(), Waits::eventMs);
        QCOMPARE(call(rootInterface, QStringLiteral("Raise")).type(), QDBusMessage::ReplyMessage);
        QTRY_VERIFY_WITH_TIMEOUT(!mainform->isMinimized() && mainform->isVisible(), Waits::eventMs);
    }

    void failuresGoBackToTheCaller_data()
    {
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("error");
        QTest::newRow("Play") << "Play" << "No MCI device open";
        QTest::newRow("PlayPause") << "PlayPause" << "No MCI device open";
        QTest::newRow("Next") << "Next" << "No MCI device open";
        QTest::newRow("Previous") << "Previous" << "No MCI device open";
    }
    // Nothing is opened first, so each command fails in the player. The text has to reach the
    // caller as a D-Bus error and leave the error list empty, as a box on screen would be no use
    // to whoever called over the bus.
    void failuresGoBackToTheCaller()
    {
        QFETCH(QString, method);
        QFETCH(QString, error);
        const QDBusMessage reply = call(playerInterface, method);
        QCOMPARE(reply.type(), QDBusMessage::ErrorMessage);
        QCOMPARE(reply.errorMessage(), error);
        QCOMPARE(m_player->errors, QStringList()); // no error box
        QCOMPARE(status(), QStringLiteral("Stopped"));
    }
};

// Goes with the first check in initTestCase, which fails unless the process is on a session bus of
// its own.
VANTO_TEST_MAIN_ON_OWN_BUS(TestMprisBridge)
#include "tst_mprisbridge.moc"
