// The volume sliders and channel buttons of the main window: the word and channel
// switch they set, and what really comes out of each channel when libmpv plays
// generated tones into a WAV file.
#include "core/VolumeWord.h"
#include "desktop/ErrorBox.h"
#include "engine/AudioOutput.h"
#include "session/PlaybackSession.h"
#include "tests/support/MediaFixtures.h"
#include "tests/support/PcmRecording.h"
#include "tests/support/ScriptedDialogs.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/TestSupport.h"
#include "tests/support/Waits.h"
#include "ui/MainWindow.h"
#include "ui/Windows.h"

#include <QFile>
#include <QRadioButton>
#include <QSlider>
#include <QStyleOptionSlider>
#include <QTest>
#include <QWheelEvent>

#include <memory>

namespace {

// Drives the main window's sliders and channel buttons and checks the result on two levels: the
// word and channel switch held by AudioOutput, and the sound recorded from libmpv. init() puts
// AudioOutput in a known state and then shows a fresh player. A test changes something through
// userChanges(), choose() or SetAudio(); those about sound then play a generated file into
// m_output and pass the recording to verifyLevel(). AudioOutput is set through static calls and
// outlives the player, and each playback uses the same output file, so both must be reset before
// they are used again.
enum class Input { Drag, GrooveClick, Key, Wheel };
// The settings choose() can make before or during a playback. The last two work through sliders,
// the others through radio buttons.
enum class Choice { Left, Right, Stereo, Mute, LeftSliderAtZero, OverallAt128 };

// The tones of the generated media: the stereo files are full-scale sines, the mono one
// ffmpeg's sine source at 1/8.
const double fullSine = 1 / std::sqrt(2.0);
// About 0.0884, against 0.7071 for the stereo tones.
const double monoSine = fullSine / 8;
// What overall position 128 leaves of full volume. A position fills the high byte of its channel's
// 16 bits, so 128 becomes 0x8000, and 0x8000 / 0xFFFF is about 0.50001.
const double half = 0x8000 / 65535.0;
// Past the start and before the end of the 2-second media.
constexpr double measureFrom = 0.2;
// Also the length a recording must exceed in levels(), so that the measured stretch lies wholly
// inside it.
constexpr double measureTo = 1.8;

// Finds the middle of the handle in the slider's own coordinates by asking the style, which alone
// knows where it draws the handle. The option is filled by hand because QSlider::initStyleOption()
// is protected.
QPoint handleCentre(QSlider *slider)
{
    QStyleOptionSlider option;
    option.initFrom(slider);
    option.orientation = slider->orientation();
    option.minimum = slider->minimum();
    option.maximum = slider->maximum();
    option.sliderPosition = slider->sliderPosition();
    option.sliderValue = slider->value();
    // Agrees with QSlider's own rule for a horizontal slider laid out left to right. A vertical
    // slider takes the opposite value, so the handle would be looked for at the wrong end.
    option.upsideDown = slider->invertedAppearance();
    return slider->style()
        ->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, slider)
        .center();
}

// Changes the slider through mouse, key and wheel events instead of setValue(), so the whole path
// from the widget's event handling to the output is exercised. It assumes a horizontal slider with
// room to move to the right.
void userChanges(QSlider *slider, Input input)
{
    const QPoint handle = handleCentre(slider);
    switch (input) {
    case Input::Drag:
        // The press has to land on the handle: on the groove it would page the slider instead of
        // starting a drag.
        QTest::mousePress(slider, Qt::LeftButton, {}, handle);
        QTest::mouseMove(slider, handle + QPoint(20, 0));
        QTest::mouseMove(slider, handle + QPoint(30, 0));
        // Released where the last move ended, so the release itself adds no distance: the drag is
        // 30 pixels in all.
        QTest::mouseRelease(slider, Qt::LeftButton, {}, handle + QPoint(30, 0));
        break;
    case Input::GrooveClick:
        // Three pixels inside the right edge, which is clear of the handle as long as the slider
        // is well below its maximum.
        QTest::mouseClick(slider, Qt::LeftButton, {}, QPoint(slider->width() - 3, handle.y()));
        break;
    case Input::Key:
        slider->setFocus();
        QTest::keyClick(slider, Qt::Key_PageUp);
        break;
    case Input::Wheel: {
        // One notch of an ordinary wheel: 120 eighths of a degree, turned away from the user. The
        // pixel delta stays null, as with a wheel that reports notches only.
        QWheelEvent wheel(handle, slider->mapToGlobal(handle), QPoint(), QPoint(0, 120),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(slider, &wheel);
        break;
    }
    }
}

} // namespace

// Lets these enums be columns of test data, fetched again with QFETCH. The macro specialises a Qt
// template, so it has to stand outside the unnamed namespace.
Q_DECLARE_METATYPE(Input)
Q_DECLARE_METATYPE(Choice)
Q_DECLARE_METATYPE(MediaFixtures::Kind)

class TestVolume : public QObject {
    Q_OBJECT
    TestEnvironment m_env;
    MediaFixtures m_media;
    // Made anew by init() and dropped by cleanup(), so no test sees the slider positions or errors
    // of the one before.
    std::unique_ptr<ShownPlayer> m_player;
    // The one WAV file named in mpv's configuration. The next playback replaces it, so a recording
    // must be read before another file is opened.
    QString m_output;


    // Reset m_player before calling this while a player exists: the assignment builds the new
    // player first and destroys the old one afterwards, so two would be alive at once.
    void showWindows()
    {
        m_player = std::make_unique<ShownPlayer>();
    }

    // Makes the choice on the window's controls and leaves it in force. It can be called before a
    // file is opened or while one plays; aSongKeepsItsChannelChoice() depends on that difference.
    void choose(Choice choice)
    {
        switch (choice) {
        case Choice::Left:
            click(mainform, "suiRadioButton1");
            break;
        case Choice::Right:
            click(mainform, "suiRadioButton2");
            break;
        case Choice::Stereo:
            // "立" is checked at start: leave it first, so the click is a real change.
            click(mainform, "suiRadioButton4");
            click(mainform, "r3");
            break;
        case Choice::Mute:
            click(mainform, "suiRadioButton4");
            break;
        case Choice::LeftSliderAtZero:
            // Home takes a slider to its minimum in one key press, wherever it stands.
            control<QSlider>(mainform, "suiTrackBar2")->setFocus();
            QTest::keyClick(control<QSlider>(mainform, "suiTrackBar2"), Qt::Key_Home);
            break;
        case Choice::OverallAt128:
            // The slider's steps (2 and 255) cannot reach 128 from its start.
            control<QSlider>(mainform, "suiTrackBar1")->setValue(128);
            break;
        }
    }

    // Opens the file with "打开", lets it play through into the WAV file and reads that.
    PcmRecording playThrough(MediaFixtures::Kind kind)
    {
        // Without this, a playback that wrote nothing would be judged by the recording of an
        // earlier one.
        QFile::remove(m_output);
        m_player->dialogs.openAnswers = {m_media.path(kind)};
        click(mainform, "b1");
        // The progress tick is not under test here.
        part<QTimer>(Windows::session(), "Timer1")->stop();
        MediaDevice &device = *part<MediaDevice>(Windows::session(), "MediaPlayer1");
        // Waits with the event loop running, so the player can work meanwhile. On a timeout the
        // caller gets a default recording, and the device is not closed here.
        if (!QTest::qWaitFor([&] { return device.mode() == MediaDevice::Mode::Stopped; },
                             Waits::eventMs))
            return {};
        // Closed before the file is read, because mpv's pcm output puts the final lengths into the
        // WAV header when it shuts down.
        device.close();
        return PcmRecording::fromWavFile(m_output);
    }

    // Compares one channel between measureFrom and measureTo with the expected tone and loudness,
    // both within 2 percent. For fullSine, 0.7071, that accepts about 0.693 to 0.721. A failed
    // check returns from this helper only: the test is marked as failed, but its caller goes on to
    // the next statement.
    static void verifyLevel(const PcmRecording &out, int channel, int tone, double rms)
    {
        const PcmRecording::Level level = out.level(channel, measureFrom, measureTo);
        const QString text = QString("channel %1: %2 Hz at RMS %3 (%4 dB); expected %5 Hz at %6")
                                 .arg(channel)
                                 .arg(level.frequency, 0, 'f', 1)
                                 .arg(level.rms, 0, 'f', 5)
                                 .arg(level.decibels(), 0, 'f', 2)
                                 .arg(tone)
                                 .arg(rms, 0, 'f', 5);
        // Logged for passing checks too, so the measured figures can be read from any run.
        qInfo().noquote() << text;
        // Zero stands for silence and is passed as a literal, so the exact comparison holds.
        // Silence has no frequency to check, and the ratio below would divide by zero.
        if (rms == 0) {
            // Leaves room for about three steps of a 16-bit sample, each 1/32768 or roughly
            // 0.00003 of full scale.
            QVERIFY2(level.rms < 1e-4, qPrintable(text));
            return;
        }
        QVERIFY2(qAbs(level.rms / rms - 1) < 0.02, qPrintable(text));
        QVERIFY2(qAbs(level.frequency - tone) < tone * 0.02, qPrintable(text));
    }

private slots:
    void initTestCase()
    {
        m_output = m_media.directory() + "/out.wav";
        // Written before init() builds the first player. The pcm output sends the sound to the
        // file instead of a device, and the fixed sample format keeps the recordings alike
        // whatever format the source has.
        m_env.writeMpvConfig({"ao=pcm", "ao-pcm-file=" + m_output, "audio-format=s16"});
        // Asked for here so that a medium that cannot be made fails the set-up, which stops the
        // run before any test function.
        for (auto kind : {MediaFixtures::Wav, MediaFixtures::MonoWav})
            QVERIFY(!m_media.path(kind).isEmpty());
    }

    void init()
    {
        // Full volume and both channels, as the output stands before any choice.
        AudioOutput::setVolumeWord(0xFFFFFFFFu);
        AudioOutput::setChannels({});
        showWindows();
    }

    // The errors are copied first, because they go with the player. The player is dropped before
    // the comparison, since a failing QCOMPARE returns at once and would leave the window standing
    // for the next test.
    void cleanup()
    {
        const QStringList errors = m_player->errors;
        m_player.reset();
        QCOMPARE(errors, QStringList());
    }

    // A new window shows its own start positions and neither reads them from the output nor writes
    // them to it. The word and the channel switch are set while no window exists, to values that
    // the positions 125 and 100 could not produce.
    void startUpLeavesTheOutputAlone()
    {
        m_player.reset();
        AudioOutput::setVolumeWord(0x12345678u);
        AudioOutput::setChannels({true, false});
        showWindows();
        QCOMPARE(control<QSlider>(mainform, "suiTrackBar1")->value(), 125);
        QCOMPARE(control<QSlider>(mainform, "suiTrackBar2")->value(), 100);
        QCOMPARE(control<QSlider>(mainform, "suiTrackBar3")->value(), 100);
        QVERIFY(control<QRadioButton>(mainform, "r3")->isChecked());
        QCOMPARE(AudioOutput::volumeWord(), 0x12345678u);
        QCOMPARE(AudioOutput::channels().left, true);
        QCOMPARE(AudioOutput::channels().right, false);
    }

    // The left channel is the low half of the word, the right one the high half, and a position
    // goes into the high byte of its half. With 0x12345678, left at 255 gives 0x1234FF00 and right
    // at 255 gives 0xFF005678. Codes 1 to 3 change the word and 4 to 7 the channels.
    void setAudio_data()
    {
        QTest::addColumn<unsigned>("code");
        QTest::addColumn<int>("slider"); // position of every slider
        QTest::addColumn<quint32>("wordBefore");
        QTest::addColumn<bool>("leftBefore");
        QTest::addColumn<bool>("rightBefore");
        QTest::addColumn<quint32>("wordAfter");
        QTest::addColumn<bool>("leftAfter");
        QTest::addColumn<bool>("rightAfter");
        const quint32 w = 0x12345678u;
        QTest::newRow("1 left 255") << 1u << 255 << w << true << true << 0x1234FF00u << true << true;
        QTest::newRow("1 left 0") << 1u << 0 << w << true << true << 0x12340000u << true << true;
        QTest::newRow("2 right 255") << 2u << 255 << w << true << true << 0xFF005678u << true << true;
        QTest::newRow("2 right 0") << 2u << 0 << w << true << true << 0x00005678u << true << true;
        QTest::newRow("3 overall 0") << 3u << 0 << w << true << true << 0u << true << true;
        QTest::newRow("3 overall 255") << 3u << 255 << w << true << true << 0xFF00FF00u << true << true;
        // Without "all off" first, a switch from one side to the other would leave both on.
        QTest::newRow("4 left from right") << 4u << 7 << w << false << true << w << true << false;
        // The sliders stand at 7 in the rows that must not touch the word: a volume written by
        // mistake would show up as 0x0700 in one of its halves.
        QTest::newRow("4 left from stereo") << 4u << 7 << w << true << true << w << true << false;
        QTest::newRow("5 right from left") << 5u << 7 << w << true << false << w << false << true;
        QTest::newRow("6 stereo from mute") << 6u << 7 << w << false << false << w << true << true;
        QTest::newRow("7 mute from left") << 7u << 7 << w << true << false << w << false << false;
        QTest::newRow("7 mute from stereo") << 7u << 7 << w << true << true << w << false << false;
        // The neighbours of the valid codes on either side change neither the word nor the
        // channels.
        QTest::newRow("0 nothing") << 0u << 7 << w << false << true << w << false << true;
        QTest::newRow("8 nothing") << 8u << 7 << w << true << false << w << true << false;
    }
    // Calls SetAudio() directly, with the output and the sliders prepared so that a difference
    // afterwards comes from that call. The session's own record of word and level is checked as
    // well as the output.
    void setAudio()
    {
        QFETCH(unsigned, code);
        QFETCH(int, slider);
        QFETCH(quint32, wordBefore);
        QFETCH(bool, leftBefore);
        QFETCH(bool, rightBefore);
        QFETCH(quint32, wordAfter);
        QFETCH(bool, leftAfter);
        QFETCH(bool, rightAfter);
        // An earlier move of the overall slider left its level and word behind.
        control<QSlider>(mainform, "suiTrackBar1")->setValue(200);
        const quint32 wordLeftBehind = Windows::session()->volumeWord();
        QCOMPARE(Windows::session()->sliderLevel(), 200);
        for (const char *name : {"suiTrackBar1", "suiTrackBar2", "suiTrackBar3"}) {
            QSlider *s = control<QSlider>(mainform, name);
            // A valueChanged signal here would run the window's handlers, which would overwrite
            // the level of 200 and its word in the session before SetAudio() is called.
            const QSignalBlocker quiet(s);
            s->setValue(slider);
        }
        // Set after the sliders, because the move to 200 above has already changed the output.
        AudioOutput::setVolumeWord(wordBefore);
        AudioOutput::setChannels({leftBefore, rightBefore});

        mainform->SetAudio(code);

        QCOMPARE(AudioOutput::volumeWord(), wordAfter);
        QCOMPARE(AudioOutput::channels().left, leftAfter);
        QCOMPARE(AudioOutput::channels().right, rightAfter);
        // A volume code leaves the new word and position in the session. With a channel code the
        // session must still hold 200 and the word that belongs to it.
        const bool volumeCode = code >= 1 && code <= 3;
        QCOMPARE(Windows::session()->volumeWord(), volumeCode ? wordAfter : wordLeftBehind);
        QCOMPARE(Windows::session()->sliderLevel(), volumeCode ? slider : 200);
    }

    // Three sliders by four inputs give twelve rows, with names such as "left wheel".
    void slidersFollowEveryUserChange_data()
    {
        QTest::addColumn<int>("which"); // 1 overall, 2 left, 3 right
        QTest::addColumn<Input>("input");
        const QList<QPair<const char *, Input>> inputs = {{"drag", Input::Drag},
                                                          {"groove click", Input::GrooveClick},
                                                          {"page key", Input::Key},
                                                          {"wheel", Input::Wheel}};
        for (int which : {1, 2, 3})
            for (const auto &[name, input] : inputs)
                QTest::addRow("%s %s", which == 1 ? "overall" : which == 2 ? "left" : "right", name)
                    << which << input;
    }
    // How far an input moves a slider depends on its steps and its style, so the expected word is
    // worked out from the position reached, not from a fixed distance.
    void slidersFollowEveryUserChange()
    {
        QFETCH(int, which);
        QFETCH(Input, input);
        QSlider *slider = which == 1   ? control<QSlider>(mainform, "suiTrackBar1")
                          : which == 2 ? control<QSlider>(mainform, "suiTrackBar2")
                                       : control<QSlider>(mainform, "suiTrackBar3");
        const quint32 before = 0x12345678u;
        AudioOutput::setVolumeWord(before);
        const int start = slider->value();

        userChanges(slider, input);

        const int level = slider->value();
        // An input that missed the slider is reported as such, instead of as a wrong word further
        // on.
        QVERIFY2(level != start, "the input did not move the slider");
        // The overall slider replaces both halves; the other two must keep the opposite half of
        // the word before. Left at 101, which is 0x65, turns 0x12345678 into 0x12346500.
        const quint32 expected = which == 1   ? VolumeWord::bothChannels(level)
                                 : which == 2 ? VolumeWord::withLeft(before, level)
                                              : VolumeWord::withRight(before, level);
        QCOMPARE(AudioOutput::volumeWord(), expected);
        // The session keeps one level for the three sliders: that of the one moved last.
        QCOMPARE(Windows::session()->sliderLevel(), level);
    }

    // A channel expected to be silent has tone 0 and RMS 0. The mono file has the left tone as its
    // only one, so its rows expect that tone on the right channel too.
    void levels_data()
    {
        QTest::addColumn<Choice>("choice");
        QTest::addColumn<MediaFixtures::Kind>("kind");
        QTest::addColumn<int>("leftTone");
        QTest::addColumn<double>("leftRms");
        QTest::addColumn<int>("rightTone");
        QTest::addColumn<double>("rightRms");
        const int l = MediaFixtures::leftToneHz;
        const int r = MediaFixtures::rightToneHz;
        const auto stereo = MediaFixtures::Wav;
        QTest::newRow("左") << Choice::Left << stereo << l << fullSine << 0 << 0.0;
        QTest::newRow("右") << Choice::Right << stereo << 0 << 0.0 << r << fullSine;
        QTest::newRow("立") << Choice::Stereo << stereo << l << fullSine << r << fullSine;
        QTest::newRow("静") << Choice::Mute << stereo << 0 << 0.0 << 0 << 0.0;
        QTest::newRow("left slider 0") << Choice::LeftSliderAtZero << stereo << 0 << 0.0 << r
                                       << fullSine;
        // Both sides at about 0.3536, half of 0.7071.
        QTest::newRow("overall 128") << Choice::OverallAt128 << stereo << l << fullSine * half << r
                                     << fullSine * half;
        QTest::newRow("立 mono") << Choice::Stereo << MediaFixtures::MonoWav << l << monoSine << l
                                 << monoSine;
        QTest::newRow("右 mono") << Choice::Right << MediaFixtures::MonoWav << 0 << 0.0 << l
                                 << monoSine;
    }
    // The choice is made before the file is opened, so it has to reach a playback that starts
    // later.
    void levels()
    {
        QFETCH(Choice, choice);
        QFETCH(MediaFixtures::Kind, kind);
        QFETCH(int, leftTone);
        QFETCH(double, leftRms);
        QFETCH(int, rightTone);
        QFETCH(double, rightRms);
        choose(choice);
        const PcmRecording out = playThrough(kind);
        // Holds for the mono file too: with a single channel in the output, one side could not be
        // silenced alone.
        QCOMPARE(out.channels, 2);
        QVERIFY2(out.seconds() > measureTo, qPrintable(QString::number(out.seconds())));
        verifyLevel(out, 0, leftTone, leftRms);
        verifyLevel(out, 1, rightTone, rightRms);
    }

    // A choice made while a song plays is that song's from then on: from its first
    // samples when it plays again, whatever was chosen in between. A song without one
    // plays with the choice in force.
    void aSongKeepsItsChannelChoice()
    {
        const QString a = m_media.directory() + "/song-a.wav";
        const QString b = m_media.directory() + "/song-b.wav";
        // Two names for the same sound, since the choice is remembered for each file.
        // QFile::copy() refuses to overwrite, so a copy already there is accepted.
        for (const QString &copy : {a, b})
            QVERIFY(QFile::exists(copy) || QFile::copy(m_media.path(MediaFixtures::Wav), copy));
        // Like playThrough(), but for any path, and with a step to run once the file is open and
        // before the wait for its end. A choice made in that step belongs to the song being
        // played.
        const auto play = [this](const QString &file, const std::function<void()> &whilePlaying = {}) {
            QFile::remove(m_output);
            m_player->dialogs.openAnswers = {file};
            click(mainform, "b1");
            part<QTimer>(Windows::session(), "Timer1")->stop();
            MediaDevice &device = *part<MediaDevice>(Windows::session(), "MediaPlayer1");
            if (whilePlaying)
                whilePlaying();
            if (!QTest::qWaitFor([&] { return device.mode() == MediaDevice::Mode::Stopped; }, Waits::eventMs))
                return PcmRecording();
            device.close();
            return PcmRecording::fromWavFile(m_output);
        };
        // The first 50 ms of a recording, and the rest.
        const auto verifyStart = [](const PcmRecording &out, int channel, bool sounds) {
            const PcmRecording::Level start = out.level(channel, 0.0, 0.05);
            const QString text = QString("channel %1 in the first 50 ms: RMS %2").arg(channel).arg(start.rms);
            // The limits are wide because the question is just whether there is sound: a full tone
            // has an RMS of about 0.7, far above 0.1.
            QVERIFY2(sounds ? start.rms > 0.1 : start.rms < 1e-4, qPrintable(text));
        };

        // The recording is not looked at, as the choice falls somewhere after its start. This
        // playback is here to tie the left channel to A.
        play(a, [this] { choose(Choice::Left); });
        choose(Choice::Stereo); // between songs: nobody's
        const PcmRecording firstB = play(b);
        verifyLevel(firstB, 0, MediaFixtures::leftToneHz, fullSine);
        verifyLevel(firstB, 1, MediaFixtures::rightToneHz, fullSine);

        // Nothing is clicked between B and this playback, so the button and the silent right
        // channel must come from what was kept for A.
        const PcmRecording againA = play(a);
        QVERIFY(control<QRadioButton>(mainform, "suiRadioButton1")->isChecked());
        verifyStart(againA, 0, true);
        verifyStart(againA, 1, false);
        verifyLevel(againA, 1, 0, 0);

        // B has no choice of its own: the one in force, A's, holds.
        const PcmRecording againB = play(b);
        verifyStart(againB, 0, true);
        verifyStart(againB, 1, false);
    }

    // The channel choice and the volume are checked together: the second file must come out at
    // 0.0884 times a half, about 0.0442, on the left and silent on the right.
    void choiceHoldsForTheNextMedium()
    {
        const int l = MediaFixtures::leftToneHz;
        choose(Choice::Left);
        choose(Choice::OverallAt128);
        verifyLevel(playThrough(MediaFixtures::Wav), 1, 0, 0);
        // The next medium starts with the same choice, without another click.
        const PcmRecording next = playThrough(MediaFixtures::MonoWav);
        QCOMPARE(next.channels, 2);
        verifyLevel(next, 0, l, monoSine * half);
        verifyLevel(next, 1, 0, 0);
    }
};

// Runs the private slots in the order they are declared, with init() and cleanup() around each one
// and around each row of data. The moc file is included because a class with Q_OBJECT is defined
// in this source file.
QTEST_MAIN(TestVolume)
#include "tst_volume.moc"
