/*
 * Puts MediaDevice through its whole life: refusals while closed, failed and successful opens,
 * transport, channel gains and drawing into widgets. A device is given a file name, opened and
 * then driven, and the tests read back its mode, position, length and error texts. Most devices
 * play into mpv's null output, which keeps time without sound; the gain test records to WAV files
 * and has sox measure them, and the drawing tests grab widgets and compare pixels. Many tests take
 * their media or operations from a "_data" table, so one body covers several kinds.
 */
#include "core/AppError.h"
#include "engine/MediaDevice.h"
#include "tests/support/BadMedia.h"
#include "tests/support/MediaFixtures.h"
#include "tests/support/TestEnvironment.h"

#include <QProcess>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>
#include <QWidget>

#include <clocale>
#include <functional>
#include <memory>

using Operation = std::function<void(MediaDevice &)>;
// addColumn() and QFETCH carry table values by their meta type, so each type used as a column is
// declared here.
Q_DECLARE_METATYPE(Operation)
Q_DECLARE_METATYPE(MediaFixtures::Kind)
Q_DECLARE_METATYPE(MediaDevice::RenderPath)
Q_DECLARE_METATYPE(BadMedia::Kind)

namespace {

// Before QApplication exists, so nothing reads the real user's directories.
const TestEnvironment env;
// As the program does before QApplication: the OpenGL view then keeps its context
// when it moves into another window.
const bool glContextsShared =
    (QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts), true);

// Engine options for tests that need playback to advance but no sound. The buffers are kept very
// small so that little audio is queued ahead of the position.
const QList<QPair<QString, QString>> nullAudio = {
    {"ao", "null"}, {"ao-null-buffer", "0.02"}, {"audio-buffer", "0"}};

// Video coding and colour conversion shift a colour a little, so each channel may be off by up to
// 39. For (200, 60, 40), a pixel of (185, 70, 50) passes, while black fails on red alone.
bool closeTo(QColor a, QColor b)
{
    return qAbs(a.red() - b.red()) < 40 && qAbs(a.green() - b.green()) < 40
           && qAbs(a.blue() - b.blue()) < 40;
}

// Takes the area in the window's own coordinates and uses them as image pixels, which fits a
// device pixel ratio of 1. For QRect(20, 30, 320, 240) the pixel read is (179, 149).
QColor centreColour(QWidget &window, const QRect &area)
{
    return window.grab().toImage().pixelColor(area.center());
}

// RMS amplitude of one channel of a WAV file, as sox measures it.
double rmsOfChannel(const QString &wav, int channel)
{
    QProcess sox;
    // sox counts channels from 1. The -n discards the audio, as only the statistics are wanted,
    // and "stat" writes those to stderr.
    sox.start("sox", {wav, "-n", "remix", QString::number(channel), "stat"});
    sox.waitForFinished();
    const QString report = QString::fromLocal8Bit(sox.readAllStandardError());
    for (const QString &line : report.split('\n'))
        if (line.startsWith("RMS     amplitude:"))
            return line.section(':', 1).trimmed().toDouble();
    // No such line, for instance because sox did not start or could not read the file. The
    // negative value fails the caller's check for a minimum level.
    return -1;
}

} // namespace

class TestMediaDevice : public QObject {
    Q_OBJECT

    MediaFixtures media;
    BadMedia bad;

    // Hands back a device that is open and stopped at 0. An AppError from open() passes through to
    // the test, and the unique_ptr then frees the device.
    std::unique_ptr<MediaDevice> openDevice(MediaFixtures::Kind kind)
    {
        auto device = std::make_unique<MediaDevice>(MediaDevice::RenderPath::Software, nullAudio);
        device->setFileName(media.path(kind));
        device->open();
        return device;
    }

private slots:
    void initTestCase()
    {
        // libmpv demands the "C" numeric locale, while QApplication, which exists by now, takes
        // the locale from the user's environment. With a decimal comma in force, numbers such as
        // 0.02 would be misread.
        std::setlocale(LC_NUMERIC, "C");
        env.writeMpvConfig(TestEnvironment::nullAudioConfig());
    }

    void closedDeviceRefusesOperations_data()
    {
        QTest::addColumn<Operation>("operation");
        // The lambda is wrapped explicitly because the table checks the type of each value against
        // its column, and a bare lambda has a type of its own.
        QTest::newRow("play") << Operation([](MediaDevice &m) { m.play(); });
        QTest::newRow("stop") << Operation([](MediaDevice &m) { m.stop(); });
        QTest::newRow("pause") << Operation([](MediaDevice &m) { m.pause(); });
        QTest::newRow("rewind") << Operation([](MediaDevice &m) { m.rewind(); });
        QTest::newRow("next") << Operation([](MediaDevice &m) { m.next(); });
        QTest::newRow("previous") << Operation([](MediaDevice &m) { m.previous(); });
        QTest::newRow("step") << Operation([](MediaDevice &m) { m.step(); });
        QTest::newRow("back") << Operation([](MediaDevice &m) { m.back(); });
        QTest::newRow("set position") << Operation([](MediaDevice &m) { m.setPosition(10); });
        QTest::newRow("length") << Operation([](MediaDevice &m) { m.length(); });
        QTest::newRow("step size") << Operation([](MediaDevice &m) { m.stepSize(); });
    }
    void closedDeviceRefusesOperations()
    {
        QFETCH(Operation, operation);
        MediaDevice device(MediaDevice::RenderPath::Software, nullAudio);
        // Run on a device that was never opened and then on one that was opened and closed again:
        // both must refuse alike, with the same message.
        for (bool afterClose : {false, true}) {
            if (afterClose) {
                device.setFileName(media.path(MediaFixtures::Wav));
                device.open();
                device.close();
            }
            try {
                operation(device);
                QFAIL("no error from a closed device");
            } catch (const AppError &error) {
                QCOMPARE(error.message(), QStringLiteral("No MCI device open"));
            }
        }
    }

    // The counterpart of closedDeviceRefusesOperations(): closing, asking for position or mode and
    // choosing a display are allowed without a medium and must not throw. The display set here is
    // remembered although nothing is open.
    void uncheckedOperationsOnClosedDevice()
    {
        MediaDevice device(MediaDevice::RenderPath::Software, nullAudio);
        QWidget display;
        device.close();
        QCOMPARE(device.position(), 0);
        device.setDisplay(&display);
        device.setDisplayArea(QRect(0, 0, 10, 10));
        QCOMPARE(device.display(), &display);
        QCOMPARE(device.mode(), MediaDevice::Mode::NotOpen);
    }

    void failedOpenNamesTheFile_data()
    {
        QTest::addColumn<MediaFixtures::Kind>("kind");
        QTest::newRow("garbage") << MediaFixtures::Garbage;
        QTest::newRow("missing") << MediaFixtures::Missing;
    }
    void failedOpenNamesTheFile()
    {
        QFETCH(MediaFixtures::Kind, kind);
        // Starts from a device with a good medium open, so the failure also has to let go of that
        // one: afterwards the mode is NotOpen and not the old medium's Stopped.
        auto device = openDevice(MediaFixtures::Wav);
        device->setFileName(media.path(kind));
        try {
            device->open();
            QFAIL("open did not fail");
        } catch (const AppError &error) {
            QVERIFY2(error.message().contains(media.path(kind)), qPrintable(error.message()));
            QVERIFY2(error.message().startsWith(QStringLiteral("无法打开文件")),
                     qPrintable(error.message()));
        }
        QCOMPARE(device->mode(), MediaDevice::Mode::NotOpen);
        QVERIFY(!device->isOpen());
        // The device stays usable.
        device->setFileName(media.path(MediaFixtures::Wav));
        device->open();
        QCOMPARE(device->mode(), MediaDevice::Mode::Stopped);
    }

    void notPlayableFileIsRefusedAndTheNextPlays_data()
    {
        QTest::addColumn<BadMedia::Kind>("kind");
        QTest::addColumn<QString>("reason");
        QTest::newRow("zero bytes") << BadMedia::ZeroBytes << QStringLiteral("空文件");
        // An empty reason is contained in any message, so for this row only the file name is
        // checked.
        QTest::newRow("random bytes") << BadMedia::RandomBytes << QString();
        QTest::newRow("folder") << BadMedia::Folder << QStringLiteral("文件夹");
        QTest::newRow("playlist in .mp3") << BadMedia::PlaylistInMp3 << QStringLiteral("播放列表");
        QTest::newRow("fifo") << BadMedia::Fifo << QStringLiteral("不是普通文件");
        QTest::newRow("device node") << BadMedia::DeviceNode << QStringLiteral("不是普通文件");
        QTest::newRow("huge picture") << BadMedia::HugePicture << QStringLiteral("画面太大");
        QTest::newRow("missing") << BadMedia::Missing << QStringLiteral("不存在");
    }
    // A file that is no medium is refused with its name and reason, and nothing of it
    // lingers in the engine: the next medium opens and plays to its end, and nothing the
    // bad file names is ever fetched.
    void notPlayableFileIsRefusedAndTheNextPlays()
    {
        QFETCH(BadMedia::Kind, kind);
        QFETCH(QString, reason);
        // Stands in for the server the playlist points to. Listening on a free local port, it
        // would see a connection if the engine followed the entry.
        QTcpServer listener;
        QVERIFY(listener.listen(QHostAddress::LocalHost));
        // What the bad file is made from: the playlist gets the listener's URL, the other kinds a
        // good WAV path.
        const QString argument =
            kind == BadMedia::PlaylistInMp3
                ? QStringLiteral("http://127.0.0.1:%1/song.mp3").arg(listener.serverPort())
                : media.path(MediaFixtures::Wav);
        const QString path = bad.path(kind, argument);
        QVERIFY(!path.isEmpty());

        MediaDevice device(MediaDevice::RenderPath::Software, nullAudio);
        device.setFileName(path);
        try {
            device.open();
            QFAIL("open did not fail");
        } catch (const AppError &error) {
            QVERIFY2(error.message().contains(path), qPrintable(error.message()));
            QVERIFY2(error.message().contains(reason), qPrintable(error.message()));
        }
        QCOMPARE(device.mode(), MediaDevice::Mode::NotOpen);

        device.setFileName(media.path(MediaFixtures::Wav));
        device.open();
        device.play();
        QTRY_VERIFY_WITH_TIMEOUT(device.position() > 6, 15000);
        QCOMPARE(device.mode(), MediaDevice::Mode::Playing);
        QVERIFY(!listener.hasPendingConnections());
        // The line before asks for connections the event loop has already taken in; this one looks
        // at the socket once more, without waiting, for one that has only just arrived.
        QVERIFY(!listener.waitForNewConnection(0));
    }

    void failedOpenNamesTheShownName()
    {
        MediaDevice device(MediaDevice::RenderPath::Software, nullAudio);
        // The second argument is the name for people. The error has to carry it and must not give
        // away the real path, which the last check makes sure of.
        device.setFileName(bad.path(BadMedia::RandomBytes), QStringLiteral("/songs/a.dat"));
        try {
            device.open();
            QFAIL("open did not fail");
        } catch (const AppError &error) {
            QVERIFY2(error.message().contains(QStringLiteral("/songs/a.dat")),
                     qPrintable(error.message()));
            QVERIFY(!error.message().contains(bad.path(BadMedia::RandomBytes)));
        }
    }

    // A medium that breaks off while it plays reaches its end, so the player goes on.
    void truncatedMediumReachesItsEnd()
    {
        MediaDevice device(MediaDevice::RenderPath::Software, nullAudio);
        device.setFileName(bad.path(BadMedia::Truncated, media.path(MediaFixtures::Avi)));
        try {
            device.open();
        } catch (const AppError &) {
            return; // refused at once is as good
        }
        device.play();
        // Asks for the position to equal the reported length, not just for playback to stop,
        // because that is how a medium that played out looks to a caller.
        QTRY_VERIFY_WITH_TIMEOUT(device.position() == device.length(), 15000);
    }

    void openReportsLengthAndVideo_data()
    {
        QTest::addColumn<MediaFixtures::Kind>("kind");
        QTest::addColumn<bool>("video");
        QTest::newRow("avi") << MediaFixtures::Avi << true;
        QTest::newRow("mpeg") << MediaFixtures::Mpeg << true;
        QTest::newRow("dat (MPEG-1 program stream)") << MediaFixtures::Dat << true;
        QTest::newRow("wav") << MediaFixtures::Wav << false;
        QTest::newRow("mono wav") << MediaFixtures::MonoWav << false;
        QTest::newRow("mp3") << MediaFixtures::Mp3 << false;
    }
    void openReportsLengthAndVideo()
    {
        QFETCH(MediaFixtures::Kind, kind);
        QFETCH(bool, video);
        auto device = openDevice(kind);
        const int expected = qRound(MediaFixtures::seconds(kind) * MediaDevice::UnitsPerSecond);
        // Two units of slack, since the length a container reports need not match the fixture's
        // nominal duration exactly.
        QVERIFY2(qAbs(device->length() - expected) <= 2,
                 qPrintable(QString("length %1, expected %2").arg(device->length()).arg(expected)));
        QCOMPARE(device->mode(), MediaDevice::Mode::Stopped);
        QCOMPARE(device->position(), 0);
        // Integer division: a length of 58 would give steps of 5.
        QCOMPARE(device->stepSize(), device->length() / 10);
        QCOMPARE(device->hasVideo(), video);
        // Without video the size is a default QSize, which is invalid (-1 x -1) rather than 0 x 0.
        QCOMPARE(device->naturalSize(), video ? QSize(160, 120) : QSize());
    }

    void transportModes_data()
    {
        QTest::addColumn<MediaFixtures::Kind>("kind");
        QTest::newRow("video") << MediaFixtures::Avi;
        QTest::newRow("audio") << MediaFixtures::Wav;
    }
    void transportModes()
    {
        QFETCH(MediaFixtures::Kind, kind);
        auto device = openDevice(kind);
        device->play();
        QCOMPARE(device->mode(), MediaDevice::Mode::Playing);
        QTRY_VERIFY(device->position() > 3);

        device->pause();
        QCOMPARE(device->mode(), MediaDevice::Mode::Paused);
        const int paused = device->position();
        // pause() is a toggle: a second call resumes. The position has to pass the paused value by
        // more than 3, so a device that merely reports Playing does not get through.
        device->pause();
        QCOMPARE(device->mode(), MediaDevice::Mode::Playing);
        QTRY_VERIFY(device->position() > paused + 3);

        device->stop();
        QCOMPARE(device->mode(), MediaDevice::Mode::Stopped);
        // When stopped there is nothing to toggle, so pause() must not start playback.
        device->pause();
        QCOMPARE(device->mode(), MediaDevice::Mode::Stopped);

        device->rewind();
        QCOMPARE(device->position(), 0);
        QCOMPARE(device->mode(), MediaDevice::Mode::Stopped);

        // Seeking moves the position but leaves a stopped device stopped; one unit of rounding is
        // allowed.
        device->setPosition(20);
        QVERIFY2(qAbs(device->position() - 20) <= 1, qPrintable(QString::number(device->position())));
        QCOMPARE(device->mode(), MediaDevice::Mode::Stopped);

        device->close();
        QCOMPARE(device->mode(), MediaDevice::Mode::NotOpen);
        QCOMPARE(device->position(), 0);
        // Closing twice is allowed and must not throw.
        device->close();
    }

    // QTest looks up the table by the test's name plus "_data", so sharing the rows takes a
    // forwarding function.
    void nextStopsAtTheEndAndPlayRewinds_data() { transportModes_data(); }
    void nextStopsAtTheEndAndPlayRewinds()
    {
        QFETCH(MediaFixtures::Kind, kind);
        auto device = openDevice(kind);
        device->play();
        device->next();
        QCOMPARE(device->position(), device->length());
        QCOMPARE(device->mode(), MediaDevice::Mode::Stopped);

        // At the end there is nothing left to play, so play() goes back to the start. A position
        // below 5 right afterwards shows the jump, and passing 3 shows that it then runs.
        device->play();
        QCOMPARE(device->mode(), MediaDevice::Mode::Playing);
        QVERIFY(device->position() < 5);
        QTRY_VERIFY(device->position() > 3);

        device->previous();
        QCOMPARE(device->position(), 0);
        QCOMPARE(device->mode(), MediaDevice::Mode::Stopped);
    }

    void playingToTheEnd_data() { transportModes_data(); }
    void playingToTheEnd()
    {
        QFETCH(MediaFixtures::Kind, kind);
        auto device = openDevice(kind);
        QSignalSpy modes(device.get(), &MediaDevice::modeChanged);
        // Starts 15 units before the end to keep the wait short. The spy already exists, so it
        // also records the change to Playing; the last entry must be the stop that the device
        // reports by itself.
        device->setPosition(device->length() - 15);
        device->play();
        QTRY_COMPARE_WITH_TIMEOUT(device->mode(), MediaDevice::Mode::Stopped, 10000);
        QCOMPARE(device->position(), device->length());
        QCOMPARE(modes.last().first().value<MediaDevice::Mode>(), MediaDevice::Mode::Stopped);
    }

    // With a step of s, a tenth of the length, the video goes s, 2s, s, 0 and stays at 0 on one
    // more back(), as the position does not go below the start. Sound has no frames to step
    // through, so there both calls leave the position at 30.
    void stepAndBackMoveVideoOnly()
    {
        auto video = openDevice(MediaFixtures::Avi);
        const int step = video->stepSize();
        QVERIFY(step > 0);
        video->step();
        QCOMPARE(video->position(), step);
        QCOMPARE(video->mode(), MediaDevice::Mode::Stopped);
        video->step();
        QCOMPARE(video->position(), 2 * step);
        video->back();
        QCOMPARE(video->position(), step);
        video->back();
        video->back();
        QCOMPARE(video->position(), 0);
        // From the end a step does not stay put: it counts from the beginning again and lands on
        // the first step.
        video->next();
        video->step();
        QCOMPARE(video->position(), step);

        auto audio = openDevice(MediaFixtures::Wav);
        audio->setPosition(30);
        audio->step();
        QCOMPARE(audio->position(), 30);
        audio->back();
        QCOMPARE(audio->position(), 30);
    }

    void channelGainsApplyToEveryMedium_data()
    {
        QTest::addColumn<MediaFixtures::Kind>("kind");
        QTest::newRow("stereo") << MediaFixtures::Wav;
        QTest::newRow("mono") << MediaFixtures::MonoWav;
        QTest::newRow("mp3") << MediaFixtures::Mp3;
    }
    void channelGainsApplyToEveryMedium()
    {
        QFETCH(MediaFixtures::Kind, kind);
        const QString reference = media.directory() + "/reference.wav";
        const QString scaled = media.directory() + "/scaled.wav";
        for (const QString &out : {reference, scaled}) {
            // Records what the device plays, once for each file. The gains are set before open(),
            // so they have to survive the loading of the medium.
            MediaDevice device(MediaDevice::RenderPath::Software,
                               {{"ao", "pcm"}, {"ao-pcm-file", out}});
            // Unity gains for the reference too: the filter makes every output stereo.
            if (out == scaled)
                device.setChannelGains(0.5, 0.25);
            else
                device.setChannelGains(1, 1);
            device.setFileName(media.path(kind));
            device.open();
            device.play();
            QTRY_COMPARE_WITH_TIMEOUT(device.mode(), MediaDevice::Mode::Stopped, 10000);
            // Closed before sox reads the file, so the recording is complete.
            device.close();
        }
        for (int channel : {1, 2}) {
            const double before = rmsOfChannel(reference, channel);
            const double after = rmsOfChannel(scaled, channel);
            // The reference must hold real sound; this also keeps a zero or the -1 of a failed
            // measurement out of the division below.
            QVERIFY(before > 0.05);
            // Left is channel 1 for sox and was set to 0.5, right is channel 2 with 0.25. A
            // reference of 0.4 on the left should thus measure about 0.2 when scaled, and the
            // ratio may be off by less than 0.02.
            const double gain = channel == 1 ? 0.5 : 0.25;
            QVERIFY2(qAbs(after / before - gain) < 0.02,
                     qPrintable(QString("channel %1: %2 -> %3").arg(channel).arg(before).arg(after)));
        }
    }

    // The picture is drawn at the size it is shown at from the first frame on, never at
    // the medium's own size, which can be far larger than any screen.
    void videoStartsAtTheDisplaySizeNotItsOwn()
    {
        // Smaller than the 160 x 120 medium on purpose: a view created at the medium's own size
        // would stick out of the panel.
        QWidget panel;
        panel.resize(80, 60);
        panel.show();
        QVERIFY(QTest::qWaitForWindowExposed(&panel));
        MediaDevice device(MediaDevice::RenderPath::Software, nullAudio);
        device.setDisplay(&panel);
        device.setFileName(media.solidColourVideo(QColor(20, 200, 40)));
        device.open();
        QCOMPARE(device.naturalSize(), QSize(160, 120));
        const QList<QWidget *> views = panel.findChildren<QWidget *>();
        // With no view at all the loop would check nothing and the test would pass.
        QVERIFY(!views.isEmpty());
        for (const QWidget *view : views)
            QVERIFY2(panel.rect().contains(view->geometry()),
                     qPrintable(QStringLiteral("%1x%2").arg(view->width()).arg(view->height())));
    }

    void videoIsDrawnAndFollowsTheDisplay_data()
    {
        QTest::addColumn<MediaDevice::RenderPath>("path");
        QTest::newRow("software") << MediaDevice::RenderPath::Software;
        QTest::newRow("opengl") << MediaDevice::RenderPath::OpenGL;
    }
    void videoIsDrawnAndFollowsTheDisplay()
    {
        QFETCH(MediaDevice::RenderPath, path);
        const QColor colour(200, 60, 40);
        QWidget panel;
        panel.resize(400, 300);
        panel.show();
        QVERIFY(QTest::qWaitForWindowExposed(&panel));
        QWidget fullScreen;
        fullScreen.resize(640, 480);
        // Placed to the right of the 400 pixel wide panel so that the two windows do not cover
        // each other.
        fullScreen.move(420, 0);
        fullScreen.show();
        QVERIFY(QTest::qWaitForWindowExposed(&fullScreen));

        // Declared after both windows and so destroyed before them, while the widgets it draws
        // into still exist.
        MediaDevice device(path, nullAudio);
        device.setDisplay(&panel);
        device.setFileName(media.solidColourVideo(colour));
        device.open();
        // The requested path must really be in use; a silent change to the other would make the
        // two rows test the same thing.
        QCOMPARE(device.renderPath(), path);
        const QRect area(20, 30, 320, 240);
        device.setDisplayArea(area);
        device.play();
        QTRY_VERIFY(closeTo(centreColour(panel, area), colour));
        // The area ends at (339, 269), so this looks at (359, 289): still inside the 400 x 300
        // panel but outside the picture, which must not spill over.
        QVERIFY(!closeTo(panel.grab().toImage().pixelColor(area.bottomRight() + QPoint(20, 20)),
                         colour));

        // Moves the picture to the other window and back while it plays. The position is noted
        // after the move and must grow by more than 3, so playback has gone on and the colour seen
        // is not just a leftover frame.
        for (QWidget *window : {&fullScreen, &panel}) {
            const QRect whole = window->rect();
            device.setDisplay(window);
            device.setDisplayArea(whole);
            const int before = device.position();
            QTRY_VERIFY(device.position() > before + 3);
            QCOMPARE(device.mode(), MediaDevice::Mode::Playing);
            QTRY_VERIFY(closeTo(centreColour(*window, whole), colour));
        }
    }
};

// Widgets are shown and grabbed here, so a full QApplication is needed.
QTEST_MAIN(TestMediaDevice)
#include "tst_mediadevice.moc"
