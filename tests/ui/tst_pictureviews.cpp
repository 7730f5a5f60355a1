// The screenshot window and the full-screen view, with real video under X.
#include "desktop/Cursor.h"
#include "desktop/ErrorBox.h"
#include "session/PlaybackSession.h"
#include "tests/support/MediaFixtures.h"
#include "tests/support/ScriptedDialogs.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/TestSupport.h"
#include "tests/support/Waits.h"
#include "ui/FullScreenView.h"
#include "ui/MainWindow.h"
#include "ui/PlaylistBox.h"
#include "ui/ScreenshotWindow.h"
#include "ui/Windows.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QFileInfo>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <cstring>
#include <functional>
#include <memory>
#include <sys/mount.h>
#include <unistd.h>

namespace {
// The limits leave room for what video coding and scaling do to a colour. The fixture's (220, 30,
// 30) passes with 220 > 150 and 30 < 90, and so does the pure red of the CD+G song, while black,
// white and grey fail.
bool isRed(const QColor &c)
{
    return c.red() > 150 && c.green() < 90 && c.blue() < 90;
}

// Runs `step` once `window` is the active modal window (its exec() is running). When a
// check in it fails, the window is closed so that the test ends instead of waiting.
void whenModal(QWidget *window, std::function<void()> step)
{
    // Has to be called before the click that opens the window, since that click does not return
    // until the window closes. The zero timer fires in the event loop that exec() runs. `step` is
    // copied into the timer, but locals it captures by reference must live until the click
    // returns.
    QTimer::singleShot(0, window, [window, step] {
        // The check macros leave the function they stand in with a return. The inner lambda takes
        // that return, so the closing code below it runs after a failed check too.
        [&] {
            QTRY_VERIFY_WITH_TIMEOUT(QApplication::activeModalWidget() == window, Waits::eventMs);
            step();
        }();
        // The visibility test leaves alone a window that the step has closed itself.
        if (QTest::currentTestFailed() && window->isVisible())
            window->close();
    });
}
} // namespace

// Plays generated media through the main window and checks what the screenshot window (picform)
// and the full-screen view (showfull) show, and what they leave behind when they close. Both
// windows run modally, so a test first queues its steps with whenModal() or capture() and then
// clicks the button that opens the window. Results seen inside a step are kept in locals and
// checked once the click has returned. Each test gets a new ShownPlayer from init(), and cleanup()
// checks that the cursor counter is back at 0.
class TestPictureViews : public QObject {
    Q_OBJECT
    TestEnvironment m_env;
    // Declared before the player, so that the files outlive it: members are destroyed in reverse
    // order.
    MediaFixtures m_media;
    // Made in init() and destroyed in cleanup(). Its scripted dialogs and collected errors
    // therefore start fresh for every test and every data row.
    std::unique_ptr<ShownPlayer> m_player;
    // One folder for the whole run, so rows that save a picture need different names.
    QTemporaryDir m_pictures;

    // Looked up on each call, so no reference to a device is kept from one test to the next.
    MediaDevice &device() { return *part<MediaDevice>(Windows::session(), "MediaPlayer1"); }
    // The panel is both the place where video is embedded and the widget that gets grabbed.
    // Grabbing it, clipped to the area's geometry, also catches what another child draws over that
    // rectangle; a grab of PaintBox1 alone would not.
    QWidget *videoPanel() { return control<QWidget>(mainform, "suiPanel1"); }
    QWidget *videoArea() { return control<QWidget>(mainform, "PaintBox1"); }
    // The video area as it shows in the main window.
    QImage videoAreaShot() { return videoPanel()->grab(videoArea()->geometry()).toImage(); }

    // `file` as the playlist's one entry, played as a double-click plays it.
    void playAsTheOnlyEntry(const QString &file)
    {
        // The playlist is two parallel lists: "sb" holds the names shown and "sing" the paths, and
        // a row in one belongs to the same row in the other. Both are cleared and filled together
        // to keep them in step.
        auto *names = control<PlaylistBox>(mainform, "sb");
        auto *paths = control<PlaylistBox>(mainform, "sing");
        names->clear();
        paths->clear();
        names->addItem(QFileInfo(file).fileName());
        paths->addItem(file);
        // The handler is called directly, without a mouse event that would select a row, so the
        // row has to be made current first.
        names->setCurrentRow(0);
        mainform->sbDblClick();
    }

    void playRedVideo()
    {
        // Playing is reported before a frame has necessarily been drawn, so the mode is checked at
        // once and the red pixel is waited for. Tests that grab or capture the picture rely on
        // that wait.
        playAsTheOnlyEntry(m_media.solidColourVideo(QColor(220, 30, 30)));
        QCOMPARE(device().mode(), MediaDevice::Mode::Playing);
        QTRY_VERIFY_WITH_TIMEOUT(isRed(videoAreaShot().pixelColor(291, 230)), Waits::eventMs);
    }

    void capture(std::function<void()> whileShown = {})
    {
        // Queued before the click below. `whileShown` is copied, and may be empty, in which case
        // the window is just closed.
        whenModal(picform, [whileShown] {
            if (whileShown)
                whileShown();
            // Some steps close the window themselves, by a press or a save, and others leave it
            // open.
            if (picform->isVisible())
                picform->close();
        });
        // Returns when the window has closed, so callers can read the picture and the player's
        // state straight after capture().
        click(mainform, "b4");
    }

private slots:
    void initTestCase()
    {
        // Written before the first init() builds a player, so that the tests need no sound device.
        m_env.writeMpvConfig(TestEnvironment::nullAudioConfig());
        // Makes the clip up front. A failure in initTestCase() skips all the tests instead of
        // letting each fail on a missing file.
        QVERIFY(!m_media.solidColourVideo(QColor(220, 30, 30)).isEmpty());
    }

    void init()
    {
        // QtTest calls this before every test function and again for each data row.
        m_player = std::make_unique<ShownPlayer>();
    }

    void cleanup()
    {
        // The player goes first, so the counter is checked after its windows have been torn down.
        // A cursor hidden without being shown again would leave a value other than 0.
        m_player.reset();
        QCOMPARE(Cursor::counter(), 0);
    }

    // A CD+G song: its graphics in the video area, its mp3 as the sound.
    void aCdgSongShowsItsGraphics()
    {
        // The path handed over is the one the fixture returns for the song; the player has to find
        // the sound that goes with the graphics by itself.
        playAsTheOnlyEntry(m_media.cdgSongOf(QColor(255, 0, 0)));
        QCOMPARE(device().mode(), MediaDevice::Mode::Playing);
        // One audio track shows that the sound was attached to the graphics.
        QCOMPARE(device().audioTrackCount(), 1);
        QVERIFY(videoArea()->isVisibleTo(mainform));
        QTRY_VERIFY_WITH_TIMEOUT(isRed(videoAreaShot().pixelColor(291, 230)), Waits::eventMs);
    }

    // Lyrics beside a video show over it; a GBK ".lrc" shows as the same lyrics in
    // UTF-8 do, character for character.
    void lyricsBesideAVideoShowDecoded()
    {
        // Due at time zero, so the line can show from the first frame.
        const QString lyrics = QStringLiteral("[00:00.00]月亮代表我的心\n");
        // shown[0] is the picture with the UTF-8 lyrics, shown[1] the one with the GB18030 lyrics.
        QImage shown[2];
        for (int file = 0; file < 2; ++file) {
            // A new folder for each pass, so that the second cannot pick up the lyrics file of the
            // first.
            QTemporaryDir folder;
            // The video and the lyrics share the base name, which is what pairs them.
            const QString video = folder.filePath("歌.avi");
            QVERIFY(QFile::copy(m_media.solidColourVideo(QColor(220, 30, 30)), video));
            QFile lrc(folder.filePath("歌.lrc"));
            QVERIFY(lrc.open(QIODevice::WriteOnly));
            // GB18030 contains GBK, so these bytes are also what a GBK file would hold.
            lrc.write(file == 0 ? lyrics.toUtf8() : QStringEncoder("GB18030").encode(lyrics));
            // Flushes the text to disk before the player looks for it.
            lrc.close();
            playAsTheOnlyEntry(video);
            // The lower quarter of the picture, where the lyrics come: light strokes on red.
            const auto band = [this] {
                // For an area 400 pixels high this copies rows 300 to 399.
                const QImage area = videoAreaShot();
                return area.copy(0, area.height() * 3 / 4, area.width(), area.height() / 4);
            };
            // Lightness is the mean of the largest and smallest channel: the red clip gives (220 +
            // 30) / 2 = 125 and stays under 200, while white strokes give 255.
            const auto lettered = [](const QImage &image) {
                for (int y = 0; y < image.height(); ++y)
                    for (int x = 0; x < image.width(); ++x)
                        if (QColor(image.pixel(x, y)).lightness() > 200)
                            return true;
                return false;
            };
            QTRY_VERIFY_WITH_TIMEOUT(lettered(band()), Waits::eventMs);
            QVERIFY(isRed(videoAreaShot().pixelColor(291, 100))); // over the video's own picture
            device().pause(); // the picture holds still while it is compared
            // Taken after the pause, so that both passes compare a still picture.
            shown[file] = band();
            // Closes the files before the temporary folder is removed at the end of the pass.
            device().close();
        }
        // Wrongly decoded bytes would draw other characters, so equal pictures mean equal text.
        QCOMPARE(shown[1], shown[0]);
    }

    // A song of sound alone with lyrics beside it shows them on a black picture, each
    // line from its time on; the sound, not the picture, decides where the song ends.
    void lyricsOfASongWithoutPictureShowAtTheirTime()
    {
        QTemporaryDir folder;
        const QString song = folder.filePath("歌.wav");
        QVERIFY(QFile::copy(m_media.toneOf(4), song));
        QFile lrc(folder.filePath("歌.lrc"));
        QVERIFY(lrc.open(QIODevice::WriteOnly));
        // The line is due at one second, not at the start, so that its timing can be checked.
        lrc.write(QStringEncoder("GB18030").encode(QStringLiteral("[00:01.00]月亮代表我的心\n")));
        lrc.close();
        QList<int> stoppedAt;
        // Context object of the connection. It is declared after `stoppedAt` and so destroyed
        // before it, which ends the connection before the lambda's references go stale.
        QObject listening;
        // Connected before playback starts, so that no stop is missed.
        connect(&device(), &MediaDevice::modeChanged, &listening, [&](MediaDevice::Mode mode) {
            if (mode == MediaDevice::Mode::Stopped)
                stoppedAt << device().position();
        });
        playAsTheOnlyEntry(song);
        QVERIFY(videoArea()->isVisibleTo(mainform));
        // Light strokes in the picture (its left and right edges are left out: what shows
        // there is not the lyrics).
        const auto lightPixels = [this] {
            // With an area 600 pixels wide, columns 60 to 539 are counted. Each comparison adds 1
            // or 0.
            const QImage area = videoAreaShot();
            int light = 0;
            for (int y = 0; y < area.height(); ++y)
                for (int x = area.width() / 10; x < area.width() * 9 / 10; ++x)
                    light += QColor(area.pixel(x, y)).lightness() > 200;
            return light;
        };
        QTRY_VERIFY_WITH_TIMEOUT(lightPixels() > 50, Waits::eventMs);
        // The lyrics have just been seen, so the position must have reached their time; had they
        // come too early, this would fail.
        QVERIFY(device().position() >= MediaDevice::UnitsPerSecond);
        // A point near the top, away from the lyrics, has to be black.
        QVERIFY(QColor(videoAreaShot().pixel(videoArea()->width() / 2, 20)).lightness() < 20);
        // Looks for a stop at exactly four seconds, and tolerates others in the list.
        QTRY_VERIFY_WITH_TIMEOUT(stoppedAt.contains(4 * MediaDevice::UnitsPerSecond), Waits::eventMs);
        QCOMPARE(device().length(), 4 * MediaDevice::UnitsPerSecond);
    }

    void captureIsTheWholeVideoArea()
    {
        playRedVideo();
        capture();
        // The window has closed by now but still holds its picture.
        const QImage shot = picform->picture();
        QCOMPARE(shot.size(), videoArea()->size());
        // Samples a grid instead of one point, so an edge left out of the capture shows. A 600 x
        // 400 picture is read at x = 30, 90, ... 570 and y = 40, 80, ... 360.
        for (int x = shot.width() / 20; x < shot.width(); x += shot.width() / 10) {
            for (int y = shot.height() / 10; y <= shot.height() * 9 / 10; y += shot.height() / 10)
                QVERIFY2(isRed(shot.pixelColor(x, y)), qPrintable(QString("%1,%2").arg(x).arg(y)));
        }
        QCOMPARE(picform->windowTitle(), QStringLiteral("截图（右击保存图片，双击关闭退出）"));
        QCOMPARE(picform->size(), shot.size()); // the window takes the picture's size
        QVERIFY(m_player->errors.isEmpty());
    }

    void captureWithNothingOpenReports()
    {
        // Nothing has been played that would enable the buttons, and a click on a disabled button
        // does nothing.
        mainform->EnablePlayControls(true);
        // A plain click, not capture(): no window is expected to open, and whenModal() would wait
        // for one and fail.
        click(mainform, "b4");
        QCOMPARE(m_player->errors, QStringList{"No MCI device open."});
        QVERIFY(!picform->isVisible());
        QVERIFY(picform->picture().isNull());
    }

    void closingReturnsToTheStateBefore_data()
    {
        // The first row checks that playback resumes, the other two that closing starts nothing
        // which was not playing before.
        QTest::addColumn<QString>("before");
        QTest::newRow("playing") << "playing";
        QTest::newRow("paused") << "paused";
        QTest::newRow("stopped at the start") << "stopped";
    }
    void closingReturnsToTheStateBefore()
    {
        QFETCH(QString, before);
        playRedVideo();
        if (before == "paused")
            click(mainform, "b2");
        if (before == "stopped")
            click(mainform, "b5");
        // Mode, progress timer and button caption are noted before the capture and compared after
        // it.
        const MediaDevice::Mode mode = device().mode();
        const bool timer = Windows::session()->isTracking();
        const QString caption = control<QPushButton>(mainform, "b2")->text();
        // Whatever the state before, nothing plays while the window is open.
        capture([this] { QCOMPARE(device().mode() == MediaDevice::Mode::Playing, false); });
        QCOMPARE(device().mode(), mode);
        QCOMPARE(Windows::session()->isTracking(), timer);
        QCOMPARE(control<QPushButton>(mainform, "b2")->text(), caption);
    }

    void savedPictureHasTheFormatOfItsName_data()
    {
        QTest::addColumn<QString>("name");
        // The first bytes a file of the format has to begin with.
        QTest::addColumn<QByteArray>("magic");
        // The hex escape ends before the P, which is no hex digit, so the array is four bytes
        // long.
        QTest::newRow("png") << "shot.png" << QByteArray("\x89PNG", 4);
        // The upper-case extension checks that the format is chosen without regard to case.
        QTest::newRow("jpeg") << "shot.JPG" << QByteArray("\xFF\xD8\xFF", 3);
        QTest::newRow("bmp") << "shot.bmp" << QByteArray("BM");
        // A name without a known extension gets a bitmap, here and in the next row.
        QTest::newRow("no extension") << "shot" << QByteArray("BM");
        QTest::newRow("unknown extension") << "shot.xyz" << QByteArray("BM");
        QTest::newRow("chinese name") << "截图 一.png" << QByteArray("\x89PNG", 4);
    }
    void savedPictureHasTheFormatOfItsName()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, magic);
        playRedVideo();
        const QString file = m_pictures.filePath(name);
        // Scripted before the capture, because the right-click inside it asks for the file name.
        m_player->dialogs.saveAnswers = {file};
        capture([] {
            QTest::mouseClick(control<QLabel>(picform, "Image1"), Qt::RightButton);
        });
        QVERIFY(!picform->isVisible());
        QFile saved(file);
        QVERIFY(saved.open(QIODevice::ReadOnly));
        QCOMPARE(saved.read(magic.size()), magic);
        // Reading the file back checks that it is a whole picture and not just a correct header.
        QImage back(file);
        QCOMPARE(back.size(), picform->picture().size());
        QVERIFY(isRed(back.pixelColor(back.rect().center())));
        QCOMPARE(device().mode(), MediaDevice::Mode::Playing);
    }

    void cancelledSaveStillClosesAndResumes()
    {
        playRedVideo();
        // No save answer is scripted, which counts as a cancelled dialog.
        capture([] { QTest::mouseClick(control<QLabel>(picform, "Image1"), Qt::RightButton); });
        QCOMPARE(m_player->dialogs.saveCalls, 1);
        QVERIFY(!picform->isVisible());
        QCOMPARE(device().mode(), MediaDevice::Mode::Playing);
    }

    void failedSaveKeepsTheWindowOpen()
    {
        playRedVideo();
        // The folder in this path does not exist, so the file cannot be created.
        m_player->dialogs.saveAnswers = {m_pictures.filePath("no such dir/shot.png")};
        bool stayedOpen = false;
        capture([&] {
            QTest::mouseClick(control<QLabel>(picform, "Image1"), Qt::RightButton);
            // Noted inside the step, because capture() closes the window afterwards and it would
            // be hidden in either case.
            stayedOpen = picform->isVisible();
        });
        QVERIFY(stayedOpen);
        QCOMPARE(m_player->errors.size(), 1);
        QVERIFY(m_player->errors.first().contains("shot.png"));
    }

    // A disk that fills up while the picture is written: the box names the full disk,
    // and no partial file is left, nor is an earlier picture of the name lost.
    void saveToAFullDiskLeavesNoPartialFile_data()
    {
        QTest::addColumn<QByteArray>("earlier"); // empty: no file of that name before
        QTest::newRow("new picture") << QByteArray();
        QTest::newRow("over an earlier picture") << QByteArray("an earlier picture");
    }
    void saveToAFullDiskLeavesNoPartialFile()
    {
        QFETCH(QByteArray, earlier);
        if (::geteuid() != 0)
            QSKIP("a small file system of its own takes root to mount, and only a real one fills up");
        // Declared before the unmount guard, so the file system is unmounted before the folder is
        // removed.
        QTemporaryDir disk;
        const QByteArray mountPoint = QFile::encodeName(disk.path());
        // Far less room than the picture takes as a bitmap.
        QVERIFY2(::mount("tmpfs", mountPoint.constData(), "tmpfs", 0, "size=64k") == 0, std::strerror(errno));
        // Unmounts on every way out of the test, failed checks included. MNT_DETACH works even
        // while a file on the mount is still open.
        auto unmount = qScopeGuard([&] { ::umount2(mountPoint.constData(), MNT_DETACH); });
        // A bitmap on purpose: a flat red picture compresses so well that a PNG might fit into the
        // 64 KiB.
        const QString file = disk.filePath("截图.bmp");
        if (!earlier.isEmpty()) {
            // The block closes the earlier file, and so writes it out, before the save replaces
            // it.
            QFile old(file);
            QVERIFY(old.open(QIODevice::WriteOnly) && old.write(earlier) == earlier.size());
        }
        playRedVideo();
        m_player->dialogs.saveAnswers = {file};
        capture([] { QTest::mouseClick(control<QLabel>(picform, "Image1"), Qt::RightButton); });

        QCOMPARE(m_player->errors.size(), 1);
        QVERIFY2(m_player->errors.first().startsWith(QStringLiteral("无法保存图片“%1”：磁盘已满 (").arg(file)),
                 qPrintable(m_player->errors.first()));
        // Hidden entries are listed too, so a leftover temporary file would be found.
        QCOMPARE(QDir(disk.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 earlier.isEmpty() ? QStringList() : QStringList{"截图.bmp"});
        if (!earlier.isEmpty()) {
            QFile old(file);
            QVERIFY(old.open(QIODevice::ReadOnly));
            QCOMPARE(old.readAll(), earlier);
        }
    }

    void leftPressOrDoubleClickCloses_data()
    {
        QTest::addColumn<bool>("doubleClick");
        QTest::newRow("left press") << false;
        QTest::newRow("double-click") << true;
    }
    void leftPressOrDoubleClickCloses()
    {
        QFETCH(bool, doubleClick);
        playRedVideo();
        // The double-click handler is called directly, since a simulated double-click begins with
        // a press, and a press already closes the window.
        capture([doubleClick] {
            if (doubleClick)
                picform->Image1DblClick();
            else
                QTest::mousePress(control<QLabel>(picform, "Image1"), Qt::LeftButton);
        });
        QVERIFY(!picform->isVisible());
        QCOMPARE(m_player->dialogs.saveCalls, 0);
    }

    void fullScreenViewShowsTheVideoAndGivesItBack()
    {
        playRedVideo();
        // Starts at a value the test does not expect, so a step that never ran fails the
        // comparison below. The other three locals are set up the same way.
        int counterWhileOpen = 1;
        QWidget *displayWhileOpen = nullptr;
        bool redInView = false;
        bool advancing = false;
        whenModal(showfull, [&] {
            counterWhileOpen = Cursor::counter();
            displayWhileOpen = device().display();
            // The picture fills the view: test inside the 4:3 picture, which keeps its
            // aspect on the wider screen.
            const QRect view = showfull->rect();
            // On a 1920 x 1080 screen this is 720, so the picture spans x = 240 to 1680 and the
            // side points below lie at 1630 and 290, 50 pixels inside it.
            const int halfPicture = view.height() * 4 / 3 / 2;
            QTRY_VERIFY_WITH_TIMEOUT(
                (redInView = [&] {
                    const QImage shot = showfull->grab().toImage();
                    return isRed(shot.pixelColor(view.center()))
                           && isRed(shot.pixelColor(view.width() / 2, view.height() - 50))
                           && isRed(shot.pixelColor(view.width() / 2 + halfPicture - 50,
                                                    view.height() / 2))
                           && isRed(shot.pixelColor(view.width() / 2 - halfPicture + 50,
                                                    view.height() / 2))
                           && isRed(shot.pixelColor(view.width() / 2, 50));
                }()),
                Waits::eventMs);
            // Movement of the position shows that the video plays on in the view and is no frozen
            // frame.
            const int before = device().position();
            QTRY_VERIFY_WITH_TIMEOUT((advancing = device().position() > before), Waits::eventMs);
            QTest::mouseDClick(control<QWidget>(showfull, "pb"), Qt::LeftButton, {},
                               showfull->rect().center());
        });
        // Blocks until the double-click in the step has closed the view.
        click(mainform, "b10");
        // One below the resting 0: the cursor is hidden while the view is open.
        QCOMPARE(counterWhileOpen, -1);
        QCOMPARE(displayWhileOpen, static_cast<QWidget *>(showfull));
        QVERIFY(redInView);
        QVERIFY(advancing);
        QVERIFY(!showfull->isVisible());
        QCOMPARE(Cursor::counter(), 0);
        // The video is back in the panel of the main window, still playing.
        QCOMPARE(device().display(), videoPanel());
        QCOMPARE(device().mode(), MediaDevice::Mode::Playing);
        QTRY_VERIFY_WITH_TIMEOUT(isRed(videoAreaShot().pixelColor(291, 230)), Waits::eventMs);
    }

    void viewIsAGreyScreenWithAWhiteFrame()
    {
        QVERIFY(showfull->windowFlags() & Qt::FramelessWindowHint);
        QCOMPARE(showfull->size(), QGuiApplication::primaryScreen()->size());
        QCOMPARE(showfull->windowTitle(), QStringLiteral("全屏播放（双击退出）"));
        // grab() renders the widget without showing it, so no playback or modal loop is needed.
        const QImage face = showfull->grab().toImage();
        const QPoint last(face.width() - 1, face.height() - 1);
        QCOMPARE(face.pixelColor(0, 0), QColor(Qt::white));
        QCOMPARE(face.pixelColor(last), QColor(Qt::white));
        QCOMPARE(face.pixelColor(0, last.y() / 2), QColor(Qt::white));
        // One pixel in from the white corner is already grey, so the frame is one pixel wide.
        QCOMPARE(face.pixelColor(1, 1), QColor(Qt::gray));
    }

    void viewClosesWhenPlaybackIsNotRunning_data()
    {
        QTest::addColumn<QString>("situation");
        QTest::newRow("paused") << "paused";
        QTest::newRow("end of the playlist") << "end";
        QTest::newRow("nothing started, double-click on the video area") << "idle";
    }
    void viewClosesWhenPlaybackIsNotRunning()
    {
        QFETCH(QString, situation);
        // Without looping, the end of the last entry ends playback.
        control<QCheckBox>(mainform, "cyc")->setChecked(false);
        if (situation != "idle")
            playRedVideo();
        if (situation == "paused")
            click(mainform, "b2");
        bool wasShown = false;
        if (situation == "end") {
            whenModal(showfull, [&] {
                wasShown = showfull->isVisible();
                // Moves the medium to its end; the tick that follows then finds nothing more to
                // play.
                device().next();
                Windows::session()->Timer1Timer(); // the last entry ends
            });
        } else {
            // The view closes by itself in these rows, so a single look is taken as its event loop
            // starts.
            QTimer::singleShot(0, [&] { wasShown = showfull->isVisible(); });
        }
        // The full-screen button is disabled while nothing is open, which leaves the double-click
        // on the video area as the way in.
        if (situation == "idle") {
            QVERIFY(!control<QPushButton>(mainform, "b10")->isEnabled());
            QTest::mouseDClick(videoArea(), Qt::LeftButton);
        } else {
            click(mainform, "b10");
        }
        // exec() returned: the view's own timer closed it.
        QVERIFY(wasShown);
        QVERIFY(!showfull->isVisible());
        QCOMPARE(Cursor::counter(), 0);
        if (situation == "end")
            QVERIFY(!videoArea()->isVisibleTo(mainform));
    }

    void autoAdvanceKeepsPlayingInTheView()
    {
        // Looping makes the single entry its own successor.
        control<QCheckBox>(mainform, "cyc")->setChecked(true);
        playRedVideo();
        QWidget *displayAfterAdvance = nullptr;
        whenModal(showfull, [&] {
            device().next();
            Windows::session()->Timer1Timer(); // loops to the (only) entry again
            // Read right after the advance, while the view is still open: the restarted entry must
            // draw there and not in the main window.
            displayAfterAdvance = device().display();
            QTest::mouseDClick(control<QWidget>(showfull, "pb"), Qt::LeftButton);
        });
        click(mainform, "b10");
        QCOMPARE(displayAfterAdvance, static_cast<QWidget *>(showfull));
        QCOMPARE(device().display(), videoPanel());
    }
};

// Supplies main() with a QApplication. The .moc include below it is needed because a Q_OBJECT
// class is defined in this .cpp file.
QTEST_MAIN(TestPictureViews)
#include "tst_pictureviews.moc"
