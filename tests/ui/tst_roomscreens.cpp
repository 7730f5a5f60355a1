// The room's TV: a window full screen on the TV's screen, chosen by name or the last
// screen that is not the desk's, the video on it while the operator's window stays on
// its own screen; the video back in the main window without a stop when the TV goes,
// and on the TV again when it comes back.
//
// Run twice: on Qt's offscreen platform with named screens that the test plugs in and
// out (VANTO_TEST_SCREENS unset), and on two real X screens (VANTO_TEST_SCREENS=x11).
#include "core/RoomScreenText.h"
#include "library/Library.h"
#include "session/PlaybackSession.h"
#include "tests/support/MediaFixtures.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/TestSupport.h"
#include "tests/support/Waits.h"
#include "ui/MainWindow.h"
#include "ui/PlaylistBox.h"
#include "ui/RoomScreen.h"
#include "ui/RoomScreens.h"
#include "ui/TvPreview.h"
#include "web/RoomServer.h"
#include "ui/Windows.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QToolButton>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QScreen>
#include <QTemporaryDir>
#include <QProcess>
#include <QScopeGuard>
#include <QSpinBox>
#include <QPushButton>
#include <QTest>
#include <qpa/qplatformnativeinterface.h>

#include <memory>

namespace {

struct Screen {
    QString name;
    QRect geometry;
};

QJsonObject screensConfiguration(const QList<Screen> &screens)
{
    QJsonArray list;
    for (const Screen &screen : screens)
        list.append(QJsonObject{{"name", screen.name},
                                {"x", screen.geometry.x()},
                                {"y", screen.geometry.y()},
                                {"width", screen.geometry.width()},
                                {"height", screen.geometry.height()}});
    return QJsonObject{{"screens", list}};
}

// The offscreen platform lists its screens by name and makes the first the primary one.
const Screen desk{"DP-1", QRect(0, 0, 1280, 800)};
const Screen tv{"HDMI-1", QRect(1280, 0, 1920, 1080)};
const Screen projector{"HDMI-2", QRect(3200, 0, 1024, 768)};

bool onOffscreenPlatform()
{
    return qEnvironmentVariable("VANTO_TEST_SCREENS") != QLatin1String("x11");
}

// The offscreen platform's screens replaced, as a screen plugged in or pulled out would.
void plugScreens(const QList<Screen> &screens)
{
    QPlatformNativeInterface *native = QGuiApplication::platformNativeInterface();
    using SetConfiguration = void (*)(const QJsonObject &, QPlatformNativeInterface *);
    const auto set = reinterpret_cast<SetConfiguration>(native->nativeResourceForIntegration("setConfiguration"));
    QVERIFY(set);
    set(screensConfiguration(screens), native);
    QTRY_COMPARE_WITH_TIMEOUT(QGuiApplication::screens().size(), screens.size(), Waits::eventMs);
    QCOMPARE(QGuiApplication::primaryScreen()->name(), desk.name);
}

} // namespace

class TestRoomScreens : public QObject {
    Q_OBJECT
    TestEnvironment m_env;
    MediaFixtures m_media;
    QTemporaryDir m_songs;
    QString m_video;
    std::unique_ptr<ShownPlayer> m_player;

    RoomScreens &screens() { return *Windows::roomScreens(); }
    MediaDevice &device() { return *part<MediaDevice>(Windows::session(), "MediaPlayer1"); }
    QWidget *videoPanel() { return control<QWidget>(mainform, "suiPanel1"); }
    QLabel *onTvNote() { return mainform->findChild<QLabel *>("onTvNote"); }

    // 扫码点歌 on, on loopback, on any free port.
    static RoomSettings requestsOn()
    {
        RoomSettings web;
        web.webEnabled = true;
        web.webPort = 0;
        web.webAddress = QStringLiteral("127.0.0.1");
        return web;
    }

    void setRoom(bool tvWindow, const QString &chosen)
    {
        RoomSettings room;
        room.tvWindow = tvWindow;
        room.tvScreen = chosen;
        screens().setRoom(room);
    }

    void playVideo()
    {
        auto *names = control<PlaylistBox>(mainform, "sb");
        auto *paths = control<PlaylistBox>(mainform, "sing");
        names->clear();
        paths->clear();
        names->addItem(QStringLiteral("月亮代表我的心"));
        paths->addItem(m_video);
        names->setCurrentRow(0);
        mainform->sbDblClick();
        QCOMPARE(device().mode(), MediaDevice::Mode::Playing);
    }

    // Playback goes on: the position moves past where it stands now.
    void verifyPlaysOn()
    {
        const int from = device().position();
        QCOMPARE(device().mode(), MediaDevice::Mode::Playing);
        QTRY_VERIFY_WITH_TIMEOUT(device().position() > from, Waits::eventMs);
    }

private slots:
    void initTestCase()
    {
        m_env.writeMpvConfig(TestEnvironment::nullAudioConfig());
        // Long enough that it never ends while a test acts.
        m_video = m_media.karaokeSongOf(MediaFixtures::VoiceAt::FirstTrack, ".mpg", 120);
        QVERIFY(!m_video.isEmpty());
        m_player = std::make_unique<ShownPlayer>();
    }

    void cleanupTestCase() { m_player.reset(); }

    void init()
    {
        if (onOffscreenPlatform())
            plugScreens({desk, tv});
    }

    void cleanup()
    {
        setRoom(false, QString());
        device().close();
        QCOMPARE(m_player->errors, QStringList());
    }

    // With one screen nothing changes; a second one is the TV, the video goes there, and
    // the operator's window stays where it is.
    void theVideoGoesToTheTv()
    {
        setRoom(true, QString());
        RoomScreen *room = screens().tv();
        QVERIFY(room);
        QScreen *primary = QGuiApplication::primaryScreen();
        QVERIFY(screens().tvScreen() != primary);
        QTRY_COMPARE_WITH_TIMEOUT(room->screen(), screens().tvScreen(), Waits::eventMs);
        QTRY_COMPARE_WITH_TIMEOUT(room->geometry(), screens().tvScreen()->geometry(), Waits::eventMs);
        QCOMPARE(mainform->screen(), primary);
        QCOMPARE(room->cursor().shape(), Qt::BlankCursor);
        QVERIFY(onTvNote() && onTvNote()->isVisibleTo(mainform));

        playVideo();
        QCOMPARE(device().display(), room->videoArea());
        QVERIFY(room->idlePage()->isHidden());
        verifyPlaysOn();
    }

    // The operator sees the TV's picture small in the video area, over the art; turned
    // off, the note alone.
    void theOperatorSeesTheTvSmall()
    {
        setRoom(true, QString());
        playVideo();
        auto *preview = mainform->findChild<TvPreview *>("tvPreview");
        QVERIFY(preview);
        const auto centreOf = [](QWidget *widget) {
            return QColor(widget->grab().toImage().pixel(widget->rect().center()));
        };
        // The video is blue.
        const auto blue = [](const QColor &c) { return c.blue() > 150 && c.red() < 80 && c.green() < 80; };
        QTRY_VERIFY_WITH_TIMEOUT(preview->isVisible() && preview->hasPicture(), Waits::eventMs);
        QTRY_VERIFY_WITH_TIMEOUT(blue(centreOf(preview)), Waits::eventMs);
        QVERIFY(onTvNote()->isVisible());

        RoomSettings room = screens().room();
        room.tvPreview = false;
        screens().setRoom(room);
        QVERIFY(preview->isHidden() && !preview->hasPicture());
        QVERIFY(onTvNote()->isVisible());
        QVERIFY(!blue(centreOf(videoPanel())));
    }

    // 扫码点歌 on: the TV's idle screen shows the room's address and a code that a phone
    // reads as that address; off, the place says so.
    void theTvShowsTheCodeToRequestBy()
    {
        setRoom(true, QString());
        RoomScreen *room = screens().tv();
        QVERIFY(room);
        Windows::roomServer()->setRoom(requestsOn());
        const auto off = qScopeGuard([] { Windows::roomServer()->setRoom(RoomSettings()); });
        const QString url = Windows::roomServer()->url();
        QVERIFY(url.startsWith("http://127.0.0.1:"));
        QVERIFY(room->requestAddress()->text().contains(url));
        QTemporaryDir dir;
        const QString picture = dir.filePath("code.png");
        QVERIFY(room->requestCode()->pixmap().save(picture));
        QProcess zbarimg;
        zbarimg.start("zbarimg", {"-q", "--raw", picture});
        QVERIFY(zbarimg.waitForFinished(Waits::eventMs));
        QCOMPARE(QString::fromUtf8(zbarimg.readAllStandardOutput()).trimmed(), url);

        Windows::roomServer()->setRoom(RoomSettings());
        QVERIFY(room->requestCode()->text().contains(QStringLiteral("尚未开启")));
        QVERIFY(room->requestAddress()->text().isEmpty());
    }

    // 房间 turns 扫码点歌 on, shows the code and the address, and 换码 gives a new one at once;
    // the choice is kept in room.ini.
    void theRoomTurnsRequestsOnAndRenewsTheCode()
    {
        const auto off = qScopeGuard([] { Windows::roomServer()->setRoom(RoomSettings()); });
        QString first;
        QTimer::singleShot(0, mainform, [&] {
            QTRY_VERIFY_WITH_TIMEOUT(QApplication::activeModalWidget(), Waits::eventMs);
            QWidget *dialog = QApplication::activeModalWidget();
            auto *web = dialog->findChild<QCheckBox *>("webEnabled");
            auto *port = dialog->findChild<QSpinBox *>("webPort");
            QVERIFY(web && port);
            QCOMPARE(dialog->findChild<QLabel *>("webAddress")->text(), QStringLiteral("扫码点歌没有开启"));
            web->setChecked(true);
            port->setValue(0);
            QTest::keyClick(dialog, Qt::Key_Return);
        });
        control<QToolButton>(mainform, "roomSettings")->click();
        QVERIFY(Windows::roomServer()->isListening());
        // While nothing plays, the code on the main window's video area too.
        QVERIFY(mainform->findChild<QLabel *>("requestCode")->isVisible());
        playVideo();
        QVERIFY(mainform->findChild<QLabel *>("requestCode")->isHidden());
        device().close();
        QCOMPARE(RoomSettings::load().webEnabled, true);
        QCOMPARE(RoomSettings::load().webPort, 0);
        first = Windows::roomServer()->url();
        QTimer::singleShot(0, mainform, [&] {
            QTRY_VERIFY_WITH_TIMEOUT(QApplication::activeModalWidget(), Waits::eventMs);
            QWidget *dialog = QApplication::activeModalWidget();
            auto *address = dialog->findChild<QLabel *>("webAddress");
            QCOMPARE(address->text(), first);
            QVERIFY(!dialog->findChild<QLabel *>("webCode")->pixmap().isNull());
            dialog->findChild<QPushButton *>("renewCode")->click();
            QVERIFY(address->text() != first);
            QCOMPARE(address->text(), Windows::roomServer()->url());
            QTest::keyClick(dialog, Qt::Key_Escape);
        });
        control<QToolButton>(mainform, "roomSettings")->click();
        QVERIFY(Windows::roomServer()->url() != first);
    }

    // Which screen: the one chosen by name, else the last that is not the desk's.
    void theTvScreenByName_data()
    {
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<QString>("expected");
        QTest::newRow("none chosen: the last") << QString() << projector.name;
        QTest::newRow("chosen") << tv.name << tv.name;
        QTest::newRow("chosen but not there") << QStringLiteral("HDMI-9") << projector.name;
        QTest::newRow("the desk's chosen") << desk.name << projector.name;
    }
    void theTvScreenByName()
    {
        if (!onOffscreenPlatform())
            QSKIP("X screens all have one name");
        QFETCH(QString, chosen);
        QFETCH(QString, expected);
        plugScreens({desk, tv, projector});
        setRoom(true, chosen);
        QVERIFY(screens().tv());
        QCOMPARE(screens().tvScreen()->name(), expected);
        QTRY_COMPARE_WITH_TIMEOUT(screens().tv()->geometry(), screens().tvScreen()->geometry(), Waits::eventMs);
    }

    // Turned off in the room's settings: the second screen is left alone.
    void turnedOffLeavesTheSecondScreenAlone()
    {
        setRoom(false, QString());
        QVERIFY(!screens().tv());
        playVideo();
        QCOMPARE(device().display(), videoPanel());
        QVERIFY(!onTvNote() || onTvNote()->isHidden());
    }

    // The TV switched off in the middle of a song: the video comes back into the main
    // window and plays on; switched on again, the video goes back to it.
    void followsTheTvGoingAndComing()
    {
        if (!onOffscreenPlatform())
            QSKIP("X screens cannot be pulled out");
        setRoom(true, QString());
        playVideo();
        RoomScreen *room = screens().tv();
        QVERIFY(room);
        QCOMPARE(device().display(), room->videoArea());

        plugScreens({desk});
        QVERIFY(!screens().tv());
        QCOMPARE(device().display(), videoPanel());
        QVERIFY(onTvNote()->isHidden());
        verifyPlaysOn();

        plugScreens({desk, tv});
        QVERIFY(screens().tv());
        QCOMPARE(screens().tvScreen()->name(), tv.name);
        QCOMPARE(device().display(), screens().tv()->videoArea());
        QVERIFY(onTvNote()->isVisibleTo(mainform));
        verifyPlaysOn();
    }

    // 全屏 on the operator's screen works as it does without a TV, and gives the video
    // back to the TV when it closes.
    void fullScreenOnTheDeskGivesTheVideoBackToTheTv()
    {
        setRoom(true, QString());
        playVideo();
        QTimer::singleShot(0, mainform, [this] {
            QWidget *full = QApplication::activeModalWidget();
            QTRY_VERIFY_WITH_TIMEOUT((full = QApplication::activeModalWidget()), Waits::eventMs);
            QCOMPARE(device().display(), full);
            QCOMPARE(full->screen(), QGuiApplication::primaryScreen());
            full->close();
        });
        mainform->b10Click();
        QCOMPARE(device().display(), screens().tv()->videoArea());
        verifyPlaysOn();
    }

    // 房间 chooses the TV's screen, or turns the TV window off; the choice is in force at
    // once and kept in room.ini for the next start.
    void theRoomChoosesItsTvAndKeepsIt_data()
    {
        QTest::addColumn<bool>("tvWindow");
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<bool>("preview");
        QTest::newRow("a screen chosen, no preview") << true << tv.name << false;
        QTest::newRow("the TV window off") << false << QString() << true;
    }
    void theRoomChoosesItsTvAndKeepsIt()
    {
        if (!onOffscreenPlatform())
            QSKIP("X screens all have one name");
        QFETCH(bool, tvWindow);
        QFETCH(QString, chosen);
        QFETCH(bool, preview);
        plugScreens({desk, tv, projector});
        setRoom(true, QString());
        QCOMPARE(screens().tvScreen()->name(), projector.name);
        QTimer::singleShot(0, mainform, [&] {
            QTRY_VERIFY_WITH_TIMEOUT(QApplication::activeModalWidget(), Waits::eventMs);
            QWidget *dialog = QApplication::activeModalWidget();
            QCOMPARE(dialog->windowTitle(), QStringLiteral("房间设置"));
            auto *on = dialog->findChild<QCheckBox *>("tvWindow");
            auto *which = dialog->findChild<QComboBox *>("tvScreen");
            auto *small = dialog->findChild<QCheckBox *>("tvPreview");
            QVERIFY(on && which && small);
            small->setChecked(preview);
            on->setChecked(tvWindow);
            if (tvWindow)
                which->setCurrentIndex(which->findData(chosen));
            QTest::keyClick(dialog, Qt::Key_Return);
        });
        control<QToolButton>(mainform, "roomSettings")->click();
        QCOMPARE(bool(screens().tv()), tvWindow);
        if (tvWindow)
            QCOMPARE(screens().tvScreen()->name(), chosen);
        const RoomSettings kept = RoomSettings::load();
        QCOMPARE(kept.tvWindow, tvWindow);
        QCOMPARE(kept.tvScreen, chosen);
        QCOMPARE(kept.tvPreview, preview);
        QCOMPARE(mainform->findChild<QWidget *>("tvPreview")->isVisible(), tvWindow && preview);
    }

    // Nothing plays: the idle screen with the time and the queue. A song starts: its
    // name and singer at the top for a few seconds; near its end, what comes next.
    void theTvSaysWhatPlaysAndWhatComes()
    {
        const QList<QPair<QString, QString>> songs = {
            {"月亮代表我的心.mpg", "邓丽君"}, {"甜蜜蜜.mpg", "邓丽君"}, {"吻别.mpg", "张学友"}};
        for (const auto &[name, singer] : songs) {
            const QString path = m_songs.filePath(name);
            QVERIFY(QFile::copy(m_video, path));
            storeSong(*Windows::library(), path, singer, "国语");
        }
        Windows::library()->LoadPlaylist();
        const QList<qint64> records = Windows::library()->playlistRows().records();
        QCOMPARE(records.size(), songs.size());

        setRoom(true, QString());
        RoomScreen *room = screens().tv();
        QVERIFY(room);
        QVERIFY(room->idlePage()->isVisible());
        QVERIFY(room->clock()->text().contains(':'));
        QVERIFY(room->idleQueue()->text().startsWith(QStringLiteral("已点 0 首")));
        QVERIFY(room->banner()->isHidden());

        Windows::session()->request(records[0]);
        QVERIFY(room->idlePage()->isHidden());
        QVERIFY(room->banner()->isVisible());
        QCOMPARE(room->banner()->text(), QStringLiteral("月亮代表我的心 — 邓丽君"));
        // Read across the room, and above a KTV video's lyrics.
        QVERIFY(room->banner()->font().pixelSize() * 1080 / room->height() >= 48);
        QVERIFY(room->banner()->geometry().bottom() < room->height() / 3);
        QVERIFY(room->nextUp()->isHidden());

        Windows::session()->request(records[1], 0, QStringLiteral("<b>小明</b>"));
        Windows::session()->request(records[2]);
        Windows::session()->Timer1Timer();
        QVERIFY(room->nextUp()->isHidden()); // the song has only begun
        device().setPosition(device().length() - 20 * MediaDevice::UnitsPerSecond);
        device().play();
        Windows::session()->Timer1Timer();
        QVERIFY(room->nextUp()->isVisible());
        QCOMPARE(room->nextUp()->text(), QStringLiteral("下一首：甜蜜蜜 — 邓丽君\n2. 吻别 — 张学友"));
        QVERIFY(room->nextUp()->geometry().bottom() < room->height() / 3);
        // 扫码点歌 off: no code; on, the code beside what comes next, in the top third too.
        QVERIFY(room->nextUpCode()->isHidden());
        Windows::roomServer()->setRoom(requestsOn());
        const auto off = qScopeGuard([] { Windows::roomServer()->setRoom(RoomSettings()); });
        Windows::session()->Timer1Timer();
        QVERIFY(room->nextUpCode()->isVisible());
        QVERIFY(room->nextUpCode()->geometry().bottom() < room->height() / 3);
        QVERIFY(!room->nextUpCode()->geometry().intersects(room->nextUp()->geometry()));
        Windows::roomServer()->setRoom(RoomSettings());
        Windows::session()->Timer1Timer();
        QVERIFY(room->nextUpCode()->isHidden());

        QTRY_VERIFY_WITH_TIMEOUT(room->banner()->isHidden(), RoomScreenText::BannerMs + Waits::eventMs);
        Windows::session()->skipSong();
        // Who asked, as given: a name is never read as markup.
        QCOMPARE(room->banner()->text(), QStringLiteral("甜蜜蜜 — 邓丽君\n<b>小明</b> 点歌"));
        QCOMPARE(room->banner()->textFormat(), Qt::PlainText);
        QVERIFY(room->nextUp()->isHidden());

        // Nothing requested: the playlist goes on, and its next entry is named.
        Windows::library()->changeRequests([](RequestQueue &queue) { queue.clear(); });
        device().setPosition(device().length() - 20 * MediaDevice::UnitsPerSecond);
        device().play();
        Windows::session()->Timer1Timer();
        QVERIFY(room->nextUp()->isVisible());
        QCOMPARE(room->nextUp()->text(), QStringLiteral("下一首：吻别"));
    }
};

int main(int argc, char **argv)
{
    // Named screens the test can plug in and out, before the application starts.
    QTemporaryDir configFolder;
    if (onOffscreenPlatform()) {
        const QString config = configFolder.filePath("screens.json");
        QFile file(config);
        if (!file.open(QIODevice::WriteOnly)
            || file.write(QJsonDocument(screensConfiguration({desk, tv})).toJson()) < 0)
            return 1;
        file.close();
        qputenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + config).toLocal8Bit());
    }
    QApplication app(argc, argv);
    TestRoomScreens test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_roomscreens.moc"
