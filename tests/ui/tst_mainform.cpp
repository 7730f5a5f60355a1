/*
 * Checks the main window against fixed tables of captions, states, geometry, slider ranges and
 * colours, then its behaviour: resizing, the sliding side panel, the clock, the mail link, the
 * error box and the ways to close it. init() creates and shows fresh windows before each test and
 * each data row, and cleanup() releases them, so no test sees what another changed. Controls are
 * looked up by object name in the main window itself. Whatever the event loop or the window system
 * brings about is polled with a generous bound, the rest is compared at once.
 */
#include "desktop/ErrorBox.h"
#include "session/PlaybackSession.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/TestSupport.h"
#include "tests/support/Waits.h"
#include "ui/MainWindow.h"
#include "ui/SideChannel.h"
#include "ui/SkinFrame.h"
#include "ui/SkinStatusBar.h"
#include "ui/UrlLabel.h"
#include "ui/Windows.h"

#include <QCheckBox>
#include <QCursor>
#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QMessageBox>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScreen>
#include <QSlider>
#include <QTest>
#include <QToolButton>
#include <QWindow>

#include <memory>

// Stands in for the mail program. It is a QObject with a slot because QDesktopServices calls a URL
// handler by the name of its method.
class UrlRecorder : public QObject {
    Q_OBJECT
public:
    QList<QUrl> opened;
public slots:
    void open(const QUrl &url) { opened.append(url); }
};

class TestMainForm : public QObject {
    Q_OBJECT
    TestEnvironment m_env;
    // Empty between tests; the global mainform may be used only while this holds a fixture.
    std::unique_ptr<WindowsFixture> m_windows;

    // The leading :: reaches the template, which this member hides. A name that is not found ends
    // the run, so the result is never null.
    QWidget *control(const QString &name) { return ::control<QWidget>(mainform, name); }

private slots:
    void initTestCase()
    {
        // The display is shared with the other tests, whose windows come and go over
        // this one: the real pointer stays in a corner the window does not cover, so
        // that no crossing event of theirs reaches it (the hover test moves its own).
        QCursor::setPos(QGuiApplication::primaryScreen()->geometry().bottomRight());
    }

    void init()
    {
        m_windows = std::make_unique<WindowsFixture>();
        mainform->show();
        // Geometry, hover and the window's own handle are used by the tests, so they start only
        // once the window is really on the display.
        QVERIFY(QTest::qWaitForWindowExposed(mainform, Waits::eventMs));
    }

    void cleanup()
    {
        ErrorBox::setPresenter({});
        // Released here and not left to init(): its assignment would construct the new windows
        // before destroying the old ones, and two sets would exist at once.
        m_windows.reset();
    }

    void initialState_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<bool>("hidden");
        // An int, so that a third value can stand beside unchecked and checked.
        QTest::addColumn<int>("checked"); // -1: not checkable
        QTest::addColumn<QRect>("geometry");
        auto row = [](const char *name, const QString &caption, bool enabled, bool hidden,
                      int checked, QRect geometry) {
            // The object name serves twice, as the tag of the row in the test's output and as the
            // name to look up.
            QTest::newRow(name) << QString::fromLatin1(name) << caption << enabled << hidden
                                << checked << geometry;
        };
        row("m", "Vanto播放器", true, false, -1, {0, 0, 790, 543});
        row("suiPanel1", "影视区", true, false, -1, {198, 33, 590, 490});
        row("PaintBox1", "", true, false, -1, {4, 25, 582, 461});
        // Positions are relative to the parent. Within the panel of 590 by 490 this leaves 4
        // pixels left, right and below, and 25 above: 4 + 582 + 4 = 590 and 25 + 461 + 4 = 490.
        row("Image2", "", true, false, -1, {16, 144, 563, 191});
        row("suiURLLabel1", "E-Mail:vanto@example.com   QQ:10086521", true, false, -1,
            {261, 470, 253, 16});
        row("Label5", "编制日期：2004.1.1", true, false, -1, {460, 493, 113, 16});
        // Drawn in, the side panel is only its bar of 10 pixels; sidePanelSlidesOutWhileHovered()
        // covers the width of 210.
        row("suiSideChannel1", "歌曲列表", true, false, -1, {0, 33, 10, 490});
        row("sb", "", true, false, -1, {13, 24, 194, 463});
        // The one control that is explicitly hidden at the start.
        row("sing", "", true, true, -1, {40, 72, 145, 233});
        row("Image1", "", true, false, -1, {48, 176, 131, 154});
        row("e1", "", true, false, -1, {84, 45, 120, 22});
        row("e2", "", true, false, -1, {84, 77, 120, 22});
        row("e3", "", true, false, -1, {84, 109, 120, 22});
        row("e4", "", true, false, -1, {84, 141, 120, 22});
        // Each label sits 3 pixels lower than its edit, which centres a height of 16 on one of 22:
        // 45 + 3 = 48.
        row("e1Label", "歌        名：", true, false, -1, {15, 48, 66, 16});
        row("e2Label", "歌        手：", true, false, -1, {15, 80, 66, 16});
        row("e3Label", "所属专辑：", true, false, -1, {15, 112, 66, 16});
        row("e4Label", "语        言：", true, false, -1, {15, 144, 66, 16});
        row("Label4", "进    度：", true, false, -1, {16, 347, 46, 16});
        row("sb1", "", true, false, -1, {63, 344, 137, 20});
        row("Label1", "总音量：", true, false, -1, {15, 375, 48, 16});
        row("suiTrackBar1", "", true, false, -1, {63, 372, 137, 20});
        row("Label2", "左音量：", true, false, -1, {15, 403, 48, 16});
        row("suiTrackBar2", "", true, false, -1, {63, 400, 137, 20});
        row("Label3", "右音量：", true, false, -1, {15, 431, 48, 16});
        row("suiTrackBar3", "", true, false, -1, {63, 428, 137, 20});
        row("suiRadioButton1", "左", true, false, 0, {17, 448, 33, 17});
        row("suiRadioButton2", "右", true, false, 0, {52, 448, 33, 17});
        // The one radio button of the group that starts checked; cyc below is checked as well, so
        // it does not belong to the group.
        row("r3", "立", true, false, 1, {88, 448, 33, 17});
        row("suiRadioButton4", "静", true, false, 0, {124, 448, 33, 17});
        row("cyc", "循环", true, false, 1, {160, 448, 45, 17});
        row("b1", "打开", true, false, -1, {18, 474, 41, 21});
        // Disabled like the other buttons that act on a medium, while opening, the song manager
        // and exit are available from the start.
        row("b2", "暂停", false, false, -1, {66, 474, 41, 21});
        row("b3", "重播", false, false, -1, {114, 474, 41, 21});
        row("b4", "截图", false, false, -1, {162, 474, 41, 21});
        row("b5", "上一曲", false, false, -1, {18, 498, 41, 21});
        row("b6", "下一曲", false, false, -1, {66, 498, 41, 21});
        row("b7", "前进", false, false, -1, {114, 498, 41, 21});
        row("b8", "后退", false, false, -1, {162, 498, 41, 21});
        row("b9", "歌曲管理", true, false, -1, {18, 523, 90, 21});
        row("b10", "全屏", false, false, -1, {114, 523, 41, 21});
        row("b11", "退出", true, false, -1, {162, 523, 41, 21});
        row("st", "", true, false, -1, {0, 523, 788, 19});
    }
    void initialState()
    {
        QFETCH(QString, name);
        QFETCH(QString, caption);
        QFETCH(bool, enabled);
        QFETCH(bool, hidden);
        QFETCH(int, checked);
        QFETCH(QRect, geometry);
        QWidget *widget = control(name);
        QVERIFY2(widget, qPrintable(name));
        QCOMPARE(shownCaption(widget), caption);
        QCOMPARE(widget->isEnabled(), enabled);
        // isHidden() tells of a control hidden itself, not of one that is out of sight because its
        // parent is, so the side panel's contents count as not hidden.
        QCOMPARE(widget->isHidden(), hidden);
        // Rows for anything but a button must give -1, since the cast yields null for them.
        if (checked >= 0)
            QCOMPARE(qobject_cast<QAbstractButton *>(widget)->isChecked(), bool(checked));
        QCOMPARE(widget->geometry(), geometry);
    }

    void windowFrame()
    {
        QCOMPARE(mainform->windowTitle(), QStringLiteral("Vanto播放器"));
        QVERIFY(mainform->windowFlags() & Qt::FramelessWindowHint);
        QCOMPARE(mainform->minimumSize(), QSize(125, 50));
        auto *frame = qobject_cast<SkinFrame *>(control("m"));
        QCOMPARE(frame->faceColor(), QColor(0xE7, 0xE7, 0xE7));
        QVERIFY(frame->closeButton()->isVisible());
        QVERIFY(static_cast<QPushButton *>(control("b2"))->isDefault());
        QCOMPARE(control("b10")->toolTip(), QStringLiteral("双击退出全屏显示"));
        // The two timers have different owners, and part() looks at direct children only: the
        // progress tick belongs to the session and rests at first, the clock belongs to the window
        // and runs at once.
        const QTimer *progress = part<QTimer>(Windows::session(), "Timer1");
        const QTimer *clock = part<QTimer>(mainform, "Timer2");
        QVERIFY(!progress->isActive());
        QCOMPARE(progress->interval(), 1000);
        QVERIFY(clock->isActive());
        QCOMPARE(clock->interval(), 1000);
        // A face pixel inside the window is the frame's grey.
        const QImage shot = mainform->grab().toImage();
        // The point lies right of the side panel's bar (10 wide) and left of the video panel (from
        // 198), where none of the listed controls is. The picture is rendered from the widget, so
        // windows lying over it do not matter.
        QCOMPARE(QColor(shot.pixel(25, 250)), QColor(0xE7, 0xE7, 0xE7));
    }

    void sliders_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("maximum");
        QTest::addColumn<int>("value");
        QTest::addColumn<int>("lineStep");
        QTest::addColumn<int>("pageStep");
        // The range and steps of the position slider as they are with nothing playing.
        QTest::newRow("progress") << "sb1" << 10 << 0 << 1 << 2;
        // The volume sliders step by 8 and 32 (the form's 255 and 2 made one key press
        // jump from silence to full volume).
        QTest::newRow("overall") << "suiTrackBar1" << 255 << 125 << 8 << 32;
        // With steps of 8, about 32 key presses lead from silence to 255; with pages of 32, 8
        // presses do.
        QTest::newRow("left") << "suiTrackBar2" << 255 << 100 << 8 << 32;
        QTest::newRow("right") << "suiTrackBar3" << 255 << 100 << 8 << 32;
    }
    void sliders()
    {
        QFETCH(QString, name);
        QFETCH(int, maximum);
        QFETCH(int, value);
        QFETCH(int, lineStep);
        QFETCH(int, pageStep);
        auto *slider = qobject_cast<QSlider *>(control(name));
        QCOMPARE(slider->minimum(), 0);
        QCOMPARE(slider->maximum(), maximum);
        QCOMPARE(slider->value(), value);
        QCOMPARE(slider->singleStep(), lineStep);
        QCOMPARE(slider->pageStep(), pageStep);
    }

    void colours_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QColor>("colour");
        QTest::newRow("button caption") << "b1" << QColor(Qt::red);
        QTest::newRow("left column label") << "Label1" << QColor(Qt::blue);
        QTest::newRow("panel label") << "Label5" << QColor(Qt::blue);
        QTest::newRow("edit label") << "e3Label" << QColor(Qt::red);
        QTest::newRow("link") << "suiURLLabel1" << QColor(Qt::blue);
    }
    void colours()
    {
        QFETCH(QString, name);
        QFETCH(QColor, colour);
        QWidget *widget = control(name);
        // Style and palette are settled when a widget is polished, which otherwise may wait until
        // it is first shown; controls inside the drawn-in side panel may not have been.
        widget->ensurePolished();
        // Buttons paint their text in another palette role than labels, so the role follows the
        // type of the control.
        const auto role = qobject_cast<QAbstractButton *>(widget) ? QPalette::ButtonText
                                                                  : QPalette::WindowText;
        QCOMPARE(widget->palette().color(role), colour);
    }

    void radioButtonsAreOneExclusiveGroup()
    {
        auto *left = qobject_cast<QRadioButton *>(control("suiRadioButton1"));
        // r3 is checked in fresh windows, so this click has to check one button and uncheck
        // another.
        QTest::mouseClick(left, Qt::LeftButton);
        QVERIFY(left->isChecked());
        QVERIFY(!qobject_cast<QRadioButton *>(control("r3"))->isChecked());
    }

    void statusBarPanels()
    {
        auto *st = qobject_cast<SkinStatusBar *>(control("st"));
        QCOMPARE(st->panelWidths(), (QList<int>{70, 120, 205, 50}));
        QCOMPARE(st->panelText(0), QStringLiteral(" Vanto播放器"));
        // The last panel takes the rest of the bar.
        QCOMPARE(st->panelRect(3), QRect(395, 0, 788 - 395, 19));
    }

    void clockWritesPanel3EverySecond()
    {
        auto *st = qobject_cast<SkinStatusBar *>(control("st"));
        // Anchored at both ends, so nothing may stand before the address or after the seconds.
        const QRegularExpression format(
            QStringLiteral("^E-Mail:vanto@example\\.com QQ:10086521 当前日期:"
                           "\\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}:\\d{2}$"));
        QTRY_VERIFY_WITH_TIMEOUT(format.match(st->panelText(3)).hasMatch(), Waits::eventMs);
        const QString first = st->panelText(3);
        // The text ends in seconds, so a running clock changes it with its next tick; a clock that
        // wrote only once fails here.
        QTRY_VERIFY_WITH_TIMEOUT(st->panelText(3) != first, Waits::eventMs);
    }

    void largerWindowGrowsVideoPanel()
    {
        mainform->resize(1280, 800);
        // The window grows by 490 by 257, from 790 by 543, and the panel by the same: 590 + 490 =
        // 1080 and 490 + 257 = 747. It is polled because the window system may apply the resize
        // later; the checks below rely on its having settled.
        QTRY_COMPARE_WITH_TIMEOUT(control("suiPanel1")->geometry(), QRect(198, 33, 1080, 747),
                                  Waits::eventMs);
        QCOMPARE(control("PaintBox1")->geometry(), QRect(4, 25, 1072, 718));
        QCOMPARE(control("st")->geometry(), QRect(0, 780, 1278, 19));
        QCOMPARE(control("suiSideChannel1")->geometry(), QRect(0, 33, 10, 747));
        QCOMPARE(control("sb")->geometry(), QRect(13, 24, 194, 720));
        // The buttons of the left column keep their place; only the video panel, the status bar,
        // the side panel and its list follow the window.
        QCOMPARE(control("b11")->geometry(), QRect(162, 523, 41, 21));
    }

    void sidePanelSlidesOutWhileHovered()
    {
        auto *side = qobject_cast<SideChannel *>(control("suiSideChannel1"));
        QCOMPARE(side->expandedWidth(), 210);
        // initTestCase() has parked the pointer outside; over the window it could send moves of
        // its own between those below.
        QVERIFY(!mainform->frameGeometry().contains(QCursor::pos()));
        // Moves through this window alone, as the window system reports them: the real
        // pointer is over whichever test's window is on top. The pointer comes in over
        // the video area, then onto the bar.
        QWindow *window = mainform->windowHandle();
        // Right of 210, so the point is clear of the side panel even when that is fully out.
        const QPoint videoArea(500, 200);
        QTest::mouseMove(window, videoArea);
        QVERIFY(!side->isExpanded());
        QTest::mouseMove(window, QPoint(5, 200));
        QVERIFY(side->isExpanded());
        // isExpanded() changes with the move itself, while the width gets there gradually, hence
        // the wait for 210 here and for the bar's width at the end.
        QTRY_COMPARE_WITH_TIMEOUT(side->width(), 210, Waits::eventMs);
        QVERIFY(control("sb")->isVisible());
        QTest::mouseMove(window, videoArea);
        QVERIFY(!side->isExpanded());
        QTRY_COMPARE_WITH_TIMEOUT(side->width(), SideChannel::BarWidth, Waits::eventMs);
    }

    void linkLabelOpensMailUrl()
    {
        UrlRecorder recorder;
        // Without a handler for the scheme, the click would go to the desktop's own mail program.
        QDesktopServices::setUrlHandler(QStringLiteral("mailto"), &recorder, "open");
        QTest::mouseClick(control("suiURLLabel1"), Qt::LeftButton);
        // Taken back before the comparison: a failing QCOMPARE returns at once, and the handler
        // would then point at a recorder that is gone.
        QDesktopServices::unsetUrlHandler(QStringLiteral("mailto"));
        QCOMPARE(recorder.opened, QList<QUrl>{QUrl(QStringLiteral("mailto:vanto@example.com"))});
    }

    void handlerErrorsReachTheErrorBox()
    {
        QString boxTitle, boxText, buttonText;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        int buttons = 0;
        // The box is modal and keeps guarded() from returning, so the code that reads and closes
        // it is queued first and runs in the box's own event loop.
        QTimer::singleShot(0, [&] {
            QTRY_VERIFY_WITH_TIMEOUT(
                qobject_cast<QMessageBox *>(QApplication::activeModalWidget()), Waits::eventMs);
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            boxTitle = box->windowTitle();
            boxText = box->text();
            icon = box->icon();
            buttons = int(box->buttons().size());
            buttonText = box->buttons().value(0) ? box->buttons().value(0)->text() : QString();
            // Last, since accepting lets guarded() return; everything to be compared has been
            // copied out of the box by then.
            box->accept();
        });
        guarded([] { throw AppError(QStringLiteral("No MCI device open")); });
        QCOMPARE(boxTitle, QApplication::applicationName());
        // The box adds the full stop: the error was thrown without one.
        QCOMPARE(boxText, QStringLiteral("No MCI device open."));
        QCOMPARE(icon, QMessageBox::Critical);
        QCOMPARE(buttons, 1);
        QCOMPARE(buttonText, QStringLiteral("确定")); // Qt's own texts in Chinese too
    }

    // Qt's file dialog speaks Chinese, whatever the locale the tests run under (C).
    void theOpenDialogSpeaksChinese()
    {
        QFileDialog dialog(mainform);
        // Only Qt's own dialog has child widgets to search; a native one would leave no button box
        // to find.
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.show();
        auto *buttons = dialog.findChild<QDialogButtonBox *>();
        QVERIFY(buttons);
        QStringList captions;
        for (QAbstractButton *button : buttons->buttons())
            captions << button->text();
        // Looks for the word within the joined captions, so a mnemonic or another button beside it
        // does no harm.
        QVERIFY2(captions.join(' ').contains(QStringLiteral("打开")), qPrintable(captions.join(' ')));
        QVERIFY2(captions.join(' ').contains(QStringLiteral("取消")), qPrintable(captions.join(' ')));
    }

    void restoreBringsBackAHiddenOrMinimizedWindow()
    {
        mainform->showMinimized();
        // Hiding keeps the minimized state, so the window has to be both shown and un-minimized
        // again; the two checks below cover one each.
        mainform->hide();
        mainform->restoreFromAnotherCopy();
        QTRY_VERIFY_WITH_TIMEOUT(mainform->isVisible(), Waits::eventMs);
        QVERIFY(!(mainform->windowState() & Qt::WindowMinimized));
    }

    void exitButtonsCloseTheMainWindow_data()
    {
        QTest::addColumn<QString>("button");
        QTest::newRow("b11") << "b11";
        // Found by its object name like any other control, although it belongs to the frame.
        QTest::newRow("frame close") << "closeButton";
    }
    void exitButtonsCloseTheMainWindow()
    {
        QFETCH(QString, button);
        QTest::mouseClick(control(button), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!mainform->isVisible(), Waits::eventMs);
    }
};

// The classes with Q_OBJECT are defined in this source file, so the moc output is included after
// them, where their definitions are known.
QTEST_MAIN(TestMainForm)
#include "tst_mainform.moc"
