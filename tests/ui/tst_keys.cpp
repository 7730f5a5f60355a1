// The player's keys in the real main window: each does what its button does, and none
// fires while a text field has the keyboard or a slider keeps its own keys.
#include "library/Library.h"
#include "session/PlaybackSession.h"
#include "tests/support/MediaFixtures.h"
#include "tests/support/ScriptedDialogs.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/TestSupport.h"
#include "tests/support/Waits.h"
#include "ui/FullScreenView.h"
#include "ui/MainWindow.h"
#include "ui/PlaylistBox.h"
#include "ui/Windows.h"

#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTemporaryDir>
#include <QLabel>
#include <QTest>
#include <QToolButton>
#include <QTimer>

#include <memory>

namespace {

// What the keys can change, read off the window.
struct Seen {
    QString caption; // of b2
    int position; // -1: nothing open
    int playIndex;
    bool muted;
    int volume;
    QString file;
};

} // namespace

// The windows live for the whole run, shared by all tests and data rows. Whatever a row changes
// has to be put back by init(), or by the test itself as the test of the song's key does with
// Ctrl+0.
class TestKeys : public QObject {
    Q_OBJECT
    TestEnvironment m_env;
    MediaFixtures m_media;
    QTemporaryDir m_songs;
    // In the order stored: a.wav, b.wav, c.wav. The first is what the scripted open dialog
    // answers.
    QStringList m_paths;
    std::unique_ptr<ShownPlayer> m_player;

    MediaDevice &device() { return *part<MediaDevice>(Windows::session(), "MediaPlayer1"); }
    // Taken before and after a key press, so that one comparison of two snapshots shows both the
    // wanted change and unwanted ones. With no medium open, the position is -1 and the file name
    // empty.
    Seen seen()
    {
        return {control<QPushButton>(mainform, "b2")->text(), device().isOpen() ? device().position() : -1,
                Windows::session()->playerState().PlayIndex, control<QRadioButton>(mainform, "suiRadioButton4")->isChecked(),
                control<QSlider>(mainform, "suiTrackBar1")->value(), device().isOpen() ? device().fileName() : QString()};
    }

private slots:
    void initTestCase()
    {
        // Written before the fixture creates the windows, so that the configuration is in place
        // when they come up.
        m_env.writeMpvConfig(TestEnvironment::nullAudioConfig());
        m_player = std::make_unique<ShownPlayer>();
        for (const QString name : {"a.wav", "b.wav", "c.wav"}) {
            m_paths << m_songs.filePath(name);
            // The same tone under three names: the songs differ by path, which is what tells one
            // from another in Seen::file.
            QVERIFY(QFile::copy(m_media.toneOf(30), m_paths.last()));
            storeSong(*Windows::library(), m_paths.last());
        }
        // Loaded only after the three songs are stored, since init() picks its song by row from
        // this list.
        Windows::library()->LoadPlaylist();
        // A widget has the keyboard focus only in an active window; the wait for hasFocus() in
        // keys() depends on this.
        mainform->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(mainform, Waits::eventMs));
    }

    void cleanupTestCase() { m_player.reset(); }

    // As the window comes up, no text field holds the keyboard, so the keys work.
    void keysWorkFromTheStart()
    {
        const auto *focused = qobject_cast<QLineEdit *>(QApplication::focusWidget());
        QVERIFY2(!focused || focused->isReadOnly(), qPrintable(focused ? focused->objectName() : QString()));
    }

    void init()
    {
        // The middle song plays from 10 s on, the progress tick out of the way.
        auto *list = control<PlaylistBox>(mainform, "sb");
        // Row 1 of three has a neighbour on either side.
        list->setCurrentRow(1);
        mainform->sbDblClick();
        // A tick could move on to the next song once Page Down has put this one at its end, and
        // the position and play index compared in keys() would no longer hold.
        part<QTimer>(Windows::session(), "Timer1")->stop();
        // At 10 s a step of 5 s either way lands at 5 s or 15 s, clear of the start.
        device().setPosition(10 * MediaDevice::UnitsPerSecond);
        device().play();
        if (control<QPushButton>(mainform, "b2")->text() != QStringLiteral("暂停"))
            control<QPushButton>(mainform, "b2")->click();
        // Undoes a row that muted: the radio buttons exclude one another, so checking r3 unchecks
        // suiRadioButton4.
        control<QRadioButton>(mainform, "r3")->click();
        // 125 leaves room within 0 to 255 for every volume row: 133, 117 and 93 are reached
        // without being cut off at an end.
        control<QSlider>(mainform, "suiTrackBar1")->setValue(125);
        control<QPushButton>(mainform, "b1")->setFocus();
    }

    // Ctrl+↑/↓ and the strip's buttons step the key, Ctrl+0 goes back; the strip shows it.
    void theKeyByKeysAndButtons()
    {
        auto *shown = control<QLabel>(mainform, "keyShown");
        QCOMPARE(shown->text(), QStringLiteral("原调"));
        QWidget *focused = control<QWidget>(mainform, "b1");
        // Two steps up from the original key give +2; the three steps down below then pass through
        // 0 and end at -1.
        QTest::keyClick(focused, Qt::Key_Up, Qt::ControlModifier);
        QTest::keyClick(focused, Qt::Key_Up, Qt::ControlModifier);
        QCOMPARE(shown->text(), QStringLiteral("+2"));
        QCOMPARE(Windows::session()->key(), 2);
        for (int i = 0; i < 3; ++i)
            control<QToolButton>(mainform, "keyDown")->click();
        // The escape takes exactly four hex digits, so this is the minus sign U+2212 followed by
        // the digit 1, not an ASCII hyphen.
        QCOMPARE(shown->text(), QStringLiteral("\u22121"));
        QTest::keyClick(focused, Qt::Key_0, Qt::ControlModifier);
        QCOMPARE(shown->text(), QStringLiteral("原调"));
        QCOMPARE(control<QSlider>(mainform, "suiTrackBar1")->value(), 125); // not the volume key
    }

    void keys_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<QString>("focus"); // the control that has the keyboard
        // keys() takes this text apart: "volume" is followed by a space and the signed change,
        // "position" by a sign that gives the direction, and the others are compared whole. A new
        // wording needs its check there.
        QTest::addColumn<QString>("effect");
        const int none = Qt::NoModifier;
        QTest::newRow("Space pauses (b2)") << int(Qt::Key_Space) << none << "b1" << "caption";
        QTest::newRow("Enter: the default button b2") << int(Qt::Key_Return) << none << "b1" << "caption";
        QTest::newRow("→ 5 s on") << int(Qt::Key_Right) << none << "b1" << "position +5 s";
        QTest::newRow("← 5 s back") << int(Qt::Key_Left) << none << "b1" << "position -5 s";
        // b6 puts the medium at its end (the tick then starts the next), b5 at its start.
        QTest::newRow("Page Down: next (b6)") << int(Qt::Key_PageDown) << none << "b1" << "at its end";
        QTest::newRow("Page Up: previous (b5)") << int(Qt::Key_PageUp) << none << "b1" << "at its start";
        QTest::newRow("M mutes") << int(Qt::Key_M) << none << "b1" << "muted";
        QTest::newRow("9 softer") << int(Qt::Key_9) << none << "b1" << "volume -8";
        QTest::newRow("0 louder") << int(Qt::Key_0) << none << "b1" << "volume +8";
        QTest::newRow("Ctrl+O opens (b1)") << int(Qt::Key_O) << int(Qt::ControlModifier) << "b1" << "file opened";
        QTest::newRow("typing in the search: no key") << int(Qt::Key_Space) << none << "search" << "nothing";
        QTest::newRow("M in the search: no key") << int(Qt::Key_M) << none << "search" << "nothing";
        // The slider has the keyboard, so Right raises its value from 125 to 133 instead of moving
        // the song.
        QTest::newRow("a slider keeps its arrows") << int(Qt::Key_Right) << none << "suiTrackBar1" << "volume +8";
        QTest::newRow("a slider's page key: 32") << int(Qt::Key_PageDown) << none << "suiTrackBar1" << "volume -32";
    }
    void keys()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(QString, focus);
        QFETCH(QString, effect);
        QWidget *focused = control<QWidget>(mainform, focus);
        focused->setFocus();
        QTRY_VERIFY_WITH_TIMEOUT(focused->hasFocus(), Waits::eventMs);
        // Another file than the one playing, so that opening it shows as a changed file name.
        m_player->dialogs.openAnswers = {m_paths[0]};
        const Seen before = seen();

        QTest::keyClick(focused, Qt::Key(key), Qt::KeyboardModifiers(modifiers));

        const Seen after = seen();
        const int fiveSeconds = 5 * MediaDevice::UnitsPerSecond;
        // Compared as "changed" against "should change", so each row also proves that the effects
        // of the other rows did not happen.
        QCOMPARE(after.caption != before.caption, effect == "caption");
        // The same in all rows: Page Down only moves the position while the tick is stopped, and
        // opening a file leaves the index alone.
        QCOMPARE(after.playIndex, before.playIndex);
        QCOMPARE(after.file != before.file, effect == "file opened");
        if (effect == "file opened")
            return; // from its start, as any medium opened
        QCOMPARE(after.position == device().length(), effect == "at its end");
        QCOMPARE(after.position == 0, effect == "at its start");
        QCOMPARE(after.muted, effect == "muted");
        // "volume -32" splits at the space into "-32" and gives -32; for rows without a volume
        // effect the difference must be 0.
        QCOMPARE(after.volume - before.volume,
                 effect.startsWith("volume") ? effect.section(' ', 1).toInt() : 0);
        // The song plays on between the two snapshots, hence the margin of 3 units around the 5 s.
        if (effect.startsWith("position"))
            QVERIFY2(qAbs(after.position - before.position - (effect.contains('+') ? fiveSeconds : -fiveSeconds)) <= 3,
                     qPrintable(QString("%1 -> %2").arg(before.position).arg(after.position)));
        if (effect == "nothing")
            QCOMPARE(after.caption, before.caption);
    }

    // F opens the full-screen view, Escape there leaves it.
    void fullScreenAndBack()
    {
        bool shown = false;
        // Queued before the key is sent, because the key press returns only after the view has
        // been left. If the view does not appear, the check inside returns from the lambda alone
        // and `shown` stays false.
        QTimer::singleShot(0, [&] {
            QTRY_VERIFY_WITH_TIMEOUT(showfull->isVisible(), Waits::eventMs);
            shown = true;
            QTest::keyClick(showfull, Qt::Key_Escape);
        });
        QTest::keyClick(control<QWidget>(mainform, "b1"), Qt::Key_F);
        QVERIFY(shown);
        QVERIFY(!showfull->isVisible());
    }
};

QTEST_MAIN(TestKeys)
#include "tst_keys.moc"
