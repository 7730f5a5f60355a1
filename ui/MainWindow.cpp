#include "ui/MainWindow.h"

#include "core/ClockText.h"
#include "core/MediaKinds.h"
#include "core/ErrorText.h"
#include "core/SongRecord.h"
#include "core/TimeText.h"
#include "desktop/Desktop.h"
#include "desktop/Dialogs.h"
#include "desktop/ErrorBox.h"
#include "library/Library.h"
#include "session/PlaybackSession.h"
#include "ui/Drops.h"
#include "ui/EdgeAnchors.h"
#include "ui/FullScreenView.h"
#include "ui/CaptionStrip.h"
#include "ui/HandlerConnection.h"
#include "ui/PlaybackErrors.h"
#include "ui/PlayerKeys.h"
#include "ui/RoomScreens.h"
#include "ui/RoomSettingsDialog.h"
#include "ui/ScreenshotWindow.h"
#include "ui/TvPreview.h"
#include "web/RoomCode.h"
#include "web/RoomServer.h"
#include "ui/SongManager.h"
#include "ui/SkinPanel.h"
#include "ui/SongPanel.h"

#include <QCloseEvent>
#include <QDateTime>
#include <QDropEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QWindow>

#include <array>

Tmainform *mainform = nullptr;

namespace {
const QList<int> statusPanelWidths = {70, 120, 205, 50};
const QSize smallestSize(125, 50);
const QString openFilter =
    MediaKinds::withAllMedia(QStringLiteral("*.avi;*.dat;*.mpeg;*.wav;*mp3|*.avi;*.dat;*.mpeg;*.wav;*.mp3|*.*|*.*"));
const QString pauseCaption = QStringLiteral("暂停");
const QString playCaption = QStringLiteral("播放");
const QString detailsUnavailable = QStringLiteral(" 歌曲信息无法读取");
const QString requestsDropped = QStringLiteral(" 已跳过删除的点歌");
const QString requestsUnstored = QStringLiteral(" 已点歌曲无法保存");

// ←/→ jump this far; 9/0 move the overall volume this far.
constexpr int JumpMs = 5000;
constexpr int VolumeKeyStep = 8;

} // namespace

Tmainform::Tmainform(Library &library, PlaybackSession &session, QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint),
      m_library(library),
      m_session(session),
      m_playbackErrors(new PlaybackErrorsWindow(this))
{
    // The clock is found by its name, as the controls are.
    Timer2.setParent(this);
    Timer2.setObjectName(QStringLiteral("Timer2"));
    ui.setupUi(this);
    ui.sb->showLines(library.playlistNames());
    ui.sing->showLines(library.playlistPaths());
    setUpControls();
    m_panel = new SongPanel(ui, library, session, [this] { sbDblClick(); }, this);
    connectHandlers();
    connectSession();
    setMinimumSize(smallestSize);
    setAcceptDrops(true);

    // Restored, the window sits at the desktop's centre.
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        QRect normal(QPoint(), size());
        normal.moveCenter(screen->availableGeometry().center());
        setGeometry(normal);
    }
    // The video panel is the video's home: where it shows unless a view over it is open.
    m_session.stage().setHome({ui.suiPanel1, [this] { return visibleVideoArea(); },
                               [this] { return controlsOverVideoPanel(); }});
    // No slider has moved yet: the output stays as it is, the overall level as shown.
    m_session.adoptOverallLevel(ui.suiTrackBar1->value());
    m_session.setLoopsPlaylist(ui.cyc->isChecked());
    connect(ui.cyc, &QCheckBox::toggled, &m_session, &PlaybackSession::setLoopsPlaylist);
}

Tmainform::~Tmainform()
{
    // Also when the program ends without closing the window first: a renamed
    // ".dat" file must get its name back.
    guarded([this] { FormClose(); });
}

void Tmainform::connectSession()
{
    connect(&m_session, &PlaybackSession::started, this,
            [this](PlaybackSession::Start how) { showStarted(how == PlaybackSession::Start::Entry); });
    connect(&m_session, &PlaybackSession::pauseToggled, this,
            [this] { ui.b2->setText(ui.b2->text() == pauseCaption ? playCaption : pauseCaption); });
    connect(&m_session, &PlaybackSession::progressed, this, [this](int position) {
        ui.sb1->setValue(position);
        ShowTimes();
    });
    connect(&m_session, &PlaybackSession::videoWanted, ui.PaintBox1, &QWidget::setVisible);
    connect(&m_session, &PlaybackSession::playlistEnded, ui.PaintBox1, &QWidget::hide);
    connect(&m_session, &PlaybackSession::channelChoiceChanged, this,
            [this](ChannelChoice choice) { showChannelChoice(choice); });
    connect(&m_session, &PlaybackSession::overallLevelChanged, this, [this](int level) {
        // Shown, not sent again: the session has sent it.
        const QSignalBlocker shownOnly(ui.suiTrackBar1);
        ui.suiTrackBar1->setValue(level);
    });
    connect(&m_session, &PlaybackSession::keyChanged, m_strip, &CaptionStrip::showKey);
    connect(m_strip, &CaptionStrip::upAsked, this, [this] { m_session.setKey(m_session.key() + 1); });
    connect(m_strip, &CaptionStrip::downAsked, this, [this] { m_session.setKey(m_session.key() - 1); });
    connect(m_strip, &CaptionStrip::findAsked, this, [this] { focusSearch(); });
    connect(m_strip, &CaptionStrip::queueAsked, ui.requestsButton, &QPushButton::toggle);
    connect(m_strip, &CaptionStrip::vocalAsked, this, [this] { guarded([this] { m_session.toggleVocal(); }); });
    connect(&m_session, &PlaybackSession::vocalKindChanged, this, [this](PlaybackSession::Vocal kind) {
        m_strip->showVocal(kind != PlaybackSession::Vocal::None, kind == PlaybackSession::Vocal::Tracks
                                                                    ? QStringLiteral("换到另一条音轨")
                                                                    : QStringLiteral("换到另一个声道"));
    });
    connect(&m_session, &PlaybackSession::singingChanged, m_strip, [this](PlaybackSession::Singing singing) {
        m_strip->showSinging(singing == PlaybackSession::Singing::Original        ? QStringLiteral("原唱")
                             : singing == PlaybackSession::Singing::Accompaniment ? QStringLiteral("伴唱")
                                                                                  : QString());
    });
    connect(&m_session, &PlaybackSession::notPlayable, m_playbackErrors, &PlaybackErrorsWindow::report);
    connect(&m_session, &PlaybackSession::requestsDropped, this, [this] { showStatusNote(requestsDropped); });
    connect(&m_session, &PlaybackSession::requestsUnstored, this,
            [this](const QString &message) { showStatusNote(requestsUnstored, message); });
    // Once for each outage: the room plays what it still reaches.
    connect(&m_library.mediaReach(), &MediaReach::unreachable, this, [this](const QString &root, const QString &mount) {
        // Short for the panel; what it means in its tooltip.
        showStatusNote(QStringLiteral(" %1 无法访问").arg(root),
                       QStringLiteral("媒体根目录 %1（%2）无法访问，其中的歌曲暂时跳过").arg(root, mount));
    });
    connect(&m_library.mediaReach(), &MediaReach::reachable, this,
            [this](const QString &root) { showStatusNote(QStringLiteral(" %1 已恢复").arg(root)); });
    connect(&m_library, &Library::serverLost, this, [this](const QString &reason) {
        showStatusNote(QStringLiteral(" 歌曲库重新连接中"), reason);
    });
    connect(&m_library, &Library::serverBack, this,
            [this] { showStatusNote(QStringLiteral(" 歌曲库已重新连接")); });
}

void Tmainform::showStarted(bool asEntry)
{
    if (asEntry) {
        ShowSongInfo();
        ShowTimes();
    }
    ui.sb1->setMaximum(m_session.length());
    // A file opened by name turns the transport on.
    if (!asEntry)
        EnablePlayControls(true);
}

void Tmainform::setRoomScreens(RoomScreens &screens)
{
    m_roomScreens = &screens;
    connect(&screens, &RoomScreens::tvShownChanged, this, &Tmainform::showVideoOnTv);
    // The preview may have been turned on or off.
    connect(&screens, &RoomScreens::roomChanged, this, [this] { showVideoOnTv(m_roomScreens->tv() != nullptr); });
    connect(m_strip, &CaptionStrip::roomAsked, this, [this] {
        if (!m_roomServer)
            return;
        RoomSettingsDialog dialog(*m_roomScreens, *m_roomServer, this);
        dialog.exec();
    });
}

void Tmainform::setRoomServer(RoomServer &server)
{
    m_roomServer = &server;
    m_requestCode = new QLabel(ui.suiPanel1);
    m_requestCode->setObjectName(QStringLiteral("requestCode"));
    m_requestCode->setToolTip(QStringLiteral("扫码点歌"));
    m_requestCode->hide();
    connect(&server, &RoomServer::stateChanged, this, [this, &server] {
        if (!server.problem().isEmpty())
            showStatusNote(QStringLiteral("扫码点歌未开启：%1").arg(server.problem()), QString());
        m_requestCode->setPixmap(server.url().isEmpty() ? QPixmap() : QPixmap::fromImage(roomCode(server.url(), 3)));
        m_requestCode->setToolTip(QStringLiteral("扫码点歌：%1").arg(server.url()));
        showRequestCode();
    });
    connect(&m_session, &PlaybackSession::modeChanged, this, &Tmainform::showRequestCode);
    connect(&m_session, &PlaybackSession::playlistEnded, this, &Tmainform::showRequestCode);
}

void Tmainform::showRequestCode()
{
    // On the art of the idle video area, at its lower right corner.
    const bool shown = m_roomServer && m_roomServer->isListening() && m_session.nothingPlays();
    m_requestCode->setVisible(shown);
    if (!shown)
        return;
    m_requestCode->adjustSize();
    const QRect area = ui.PaintBox1->geometry();
    constexpr int Margin = 8;
    m_requestCode->move(area.right() - m_requestCode->width() - Margin, area.bottom() - m_requestCode->height() - Margin);
    m_requestCode->raise();
}

void Tmainform::showVideoOnTv(bool onTv)
{
    if (!m_onTv) {
        // Over the title art that the video area shows without a video.
        m_onTv = new QLabel(QStringLiteral("正在电视上播放"), ui.suiPanel1);
        m_onTv->setObjectName(QStringLiteral("onTvNote"));
        m_onTv->setAlignment(Qt::AlignCenter);
        QPalette grey = m_onTv->palette();
        grey.setColor(QPalette::WindowText, Qt::lightGray);
        m_onTv->setPalette(grey);
        QFont large = m_onTv->font();
        large.setPixelSize(24);
        m_onTv->setFont(large);
    }
    if (!m_tvPreview) {
        m_tvPreview = new TvPreview([this](const QSize &within) {
            return m_session.nothingPlays() ? QImage() : m_session.stage().picture(within);
        }, ui.suiPanel1);
        m_tvPreview->setObjectName(QStringLiteral("tvPreview"));
    }
    const bool preview = onTv && m_roomScreens && m_roomScreens->room().tvPreview;
    m_tvPreview->setVisible(preview);
    m_tvPreview->setRunning(preview);
    placeOnTvNote();
    m_tvPreview->raise();
    m_onTv->setVisible(onTv);
    m_onTv->raise();
}

void Tmainform::placeOnTvNote()
{
    // The preview over the whole video area; the note in a band across its top, over the
    // art, or at its very top edge, above a picture of the usual wide shape.
    const QRect area = visibleVideoArea();
    m_tvPreview->setGeometry(area);
    const int top = m_tvPreview->isHidden() ? area.height() / 10 : 0;
    m_onTv->setGeometry(area.x(), area.y() + top, area.width(), 48);
}

void Tmainform::showStatusNote(const QString &note, const QString &details)
{
    ui.st->setPanelText(1, note);
    if (!details.isEmpty())
        ui.st->setToolTip(errorBoxText(details));
}

void Tmainform::setUpControls()
{
    ui.st->setPanelWidths(statusPanelWidths);
    ui.st->setPanelText(0, QStringLiteral(" Vanto播放器"));

    ui.suiURLLabel1->setText(Contact::labelText());
    ui.suiURLLabel1->setUrl(QUrl(Contact::mailUrl()));

    const QPixmap picture1(QStringLiteral(":/pictures/image1.jpg"));
    ui.Image1->setPixmap(picture1.scaled(ui.Image1->size(), Qt::KeepAspectRatio,
                                         Qt::SmoothTransformation));
    ui.Image2->setPixmap(QPixmap(QStringLiteral(":/pictures/image2.jpg")));

    // One key press moves a volume slider by a step the ear can follow, not from silence
    // to full volume at once (the form's line step is the whole range).
    for (QSlider *volume : {ui.suiTrackBar1, ui.suiTrackBar2, ui.suiTrackBar3}) {
        volume->setSingleStep(VolumeKeyStep);
        volume->setPageStep(4 * VolumeKeyStep);
    }

    // The vocal and key strip at the right end of the video panel's caption band.
    m_strip = new CaptionStrip(ui.suiPanel1);
    m_strip->setObjectName(QStringLiteral("captionStrip"));
    m_strip->adjustSize();
    m_strip->move(ui.suiPanel1->width() - m_strip->width() - 4,
                  (SkinPanel::CaptionHeight - m_strip->height()) / 2);
    EdgeAnchors::pin(m_strip, Qt::TopEdge | Qt::RightEdge);

    ui.suiSideChannel1->setExpandedWidth(ui.suiSideChannel1->width());
    ui.suiSideChannel1->resize(SideChannel::BarWidth, ui.suiSideChannel1->height());

    // A larger window gives its room to the video panel; the status bar and the side
    // panel keep to their edges.
    EdgeAnchors::pin(ui.m, Qt::LeftEdge | Qt::TopEdge | Qt::RightEdge | Qt::BottomEdge);
    EdgeAnchors::pin(ui.suiPanel1, Qt::LeftEdge | Qt::TopEdge | Qt::RightEdge | Qt::BottomEdge);
    EdgeAnchors::pin(ui.PaintBox1, Qt::LeftEdge | Qt::TopEdge | Qt::RightEdge | Qt::BottomEdge);
    EdgeAnchors::pin(ui.st, Qt::LeftEdge | Qt::RightEdge | Qt::BottomEdge);
    EdgeAnchors::pin(ui.suiSideChannel1, Qt::LeftEdge | Qt::TopEdge | Qt::BottomEdge);
    EdgeAnchors::pin(ui.sb, Qt::LeftEdge | Qt::TopEdge | Qt::BottomEdge);

    // At design size the left column reaches a few pixels into the video panel and
    // the bottom row of buttons into the status bar's band: the controls stay whole
    // and usable on top. The side panel slides out over everything.
    ui.suiPanel1->lower();
    ui.b9->raise();
    ui.b10->raise();
    ui.b11->raise();
    ui.suiSideChannel1->raise();

    Timer2.setInterval(1000);
    Timer2.start();
}

void Tmainform::connectHandlers()
{
    auto handle = [this](auto *sender, auto signal, void (Tmainform::*handler)()) {
        connectHandler(sender, signal, this, handler);
    };
    handle(&Timer2, &QTimer::timeout, &Tmainform::Timer2Timer);
    handle(ui.b1, &QPushButton::clicked, &Tmainform::b1Click);
    handle(ui.b2, &QPushButton::clicked, &Tmainform::b2Click);
    handle(ui.b3, &QPushButton::clicked, &Tmainform::b3Click);
    handle(ui.b5, &QPushButton::clicked, &Tmainform::b5Click);
    handle(ui.b6, &QPushButton::clicked, &Tmainform::b6Click);
    handle(ui.b7, &QPushButton::clicked, &Tmainform::b7Click);
    handle(ui.b8, &QPushButton::clicked, &Tmainform::b8Click);
    handle(ui.b4, &QPushButton::clicked, &Tmainform::b4Click);
    handle(ui.b9, &QPushButton::clicked, &Tmainform::b9Click);
    handle(ui.b10, &QPushButton::clicked, &Tmainform::b10Click);
    handle(ui.b11, &QPushButton::clicked, &Tmainform::b11Click);
    handle(ui.suiTrackBar1, &QSlider::valueChanged, &Tmainform::suiTrackBar1Change);
    handle(ui.suiTrackBar2, &QSlider::valueChanged, &Tmainform::suiTrackBar2Change);
    handle(ui.suiTrackBar3, &QSlider::valueChanged, &Tmainform::suiTrackBar3Change);
    handle(ui.suiRadioButton1, &QRadioButton::clicked, &Tmainform::suiRadioButton1Click);
    handle(ui.suiRadioButton2, &QRadioButton::clicked, &Tmainform::suiRadioButton2Click);
    handle(ui.r3, &QRadioButton::clicked, &Tmainform::r3Click);
    handle(ui.suiRadioButton4, &QRadioButton::clicked, &Tmainform::suiRadioButton4Click);

    ui.sb->viewport()->installEventFilter(this);
    ui.sb1->installEventFilter(this);
    ui.PaintBox1->installEventFilter(this);
    ui.suiSideChannel1->installEventFilter(this);
    connectKeys();
}

void Tmainform::connectKeys()
{
    auto *keys = new PlayerKeys([](const QWidget *window) { return window == mainform || window == showfull; }, this);
    const auto button = [](QAbstractButton *button) { return [button] { button->click(); }; };
    const auto key = [keys](QKeyCombination combination, const std::function<void()> &action) {
        keys->add(QKeySequence(combination), action);
    };
    key(Qt::Key_Space, button(ui.b2));
    key(Qt::Key_Return, button(ui.b2)); // the main window's default button
    key(Qt::Key_Enter, button(ui.b2));
    key(Qt::Key_Left, [this] { m_session.jumpBy(-JumpMs); });
    key(Qt::Key_Right, [this] { m_session.jumpBy(JumpMs); });
    key(Qt::Key_PageUp, button(ui.b5));
    key(Qt::Key_PageDown, button(ui.b6));
    key(Qt::Key_F, [this] { showfull->isVisible() ? showfull->pbDblClick() : ui.b10->click(); });
    key(Qt::Key_Escape, [] {
        if (showfull->isVisible())
            showfull->pbDblClick();
    });
    key(Qt::Key_M, [this] { m_session.toggleMute(); });
    key(Qt::Key_9, [this] { ui.suiTrackBar1->setValue(ui.suiTrackBar1->value() - VolumeKeyStep); });
    key(Qt::Key_0, [this] { ui.suiTrackBar1->setValue(ui.suiTrackBar1->value() + VolumeKeyStep); });
    key(Qt::CTRL | Qt::Key_O, button(ui.b1));
    key(Qt::Key_S, button(ui.b4));
    key(Qt::CTRL | Qt::Key_Q, button(ui.b11));
    key(Qt::CTRL | Qt::Key_F, [this] { focusSearch(); });
    key(Qt::Key_Slash, [this] { focusSearch(); });
    key(Qt::Key_F2, [this] { ui.requestsButton->toggle(); });
    key(Qt::CTRL | Qt::Key_Right, [this] { m_session.skipSong(); });
    key(Qt::CTRL | Qt::Key_R, [this] { m_session.restartSong(); });
    key(Qt::Key_V, [this] { m_session.toggleVocal(); });
    key(Qt::CTRL | Qt::Key_Up, [this] { m_session.setKey(m_session.key() + 1); });
    key(Qt::CTRL | Qt::Key_Down, [this] { m_session.setKey(m_session.key() - 1); });
    key(Qt::CTRL | Qt::Key_0, [this] { m_session.setKey(0); });
}

void Tmainform::focusSearch()
{
    if (!showfull->isVisible())
        m_panel->focusSearch();
}

bool Tmainform::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == windowHandle() && event->type() == QEvent::Expose && windowHandle()->isExposed()) {
        // Queued behind the drawing this exposure starts; files handed over meanwhile
        // open once the playlist is there.
        windowHandle()->removeEventFilter(this);
        QMetaObject::invokeMethod(this, [this] { guarded([this] { FormActivate(); }); }, Qt::QueuedConnection);
    }
    if (watched == ui.sb->viewport() && event->type() == QEvent::MouseButtonDblClick)
        guarded([this] { sbDblClick(); });
    else if (watched == ui.sb1 && event->type() == QEvent::MouseButtonRelease)
        // Run after the slider has taken the release, so its position is final.
        QMetaObject::invokeMethod(this, [this] { guarded([this] { sb1MouseUp(); }); },
                                  Qt::QueuedConnection);
    else if (watched == ui.PaintBox1 && event->type() == QEvent::MouseButtonDblClick)
        guarded([this] { PaintBox1DblClick(); });
    else if (watched == ui.PaintBox1 && event->type() == QEvent::Resize) {
        // The picture follows the video area when the window changes size.
        m_session.stage().follow(ui.suiPanel1);
        if (m_onTv)
            placeOnTvNote();
        if (m_requestCode)
            showRequestCode();
    }
    else if (watched == ui.suiSideChannel1 && event->type() == QEvent::Resize)
        // The side panel slid out over the video or back.
        m_session.stage().follow(ui.suiPanel1);
    return QWidget::eventFilter(watched, event);
}

void Tmainform::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_activated)
        return;
    // The playlist is built once, right after the window is first drawn: a large library
    // must not hold back the window's first appearance.
    m_activated = true;
    windowHandle()->installEventFilter(this);
}

void Tmainform::FormActivate()
{
    // Read off the GUI thread: a library of a million songs must not hold the window.
    m_library.LoadPlaylistInBackground([this] { guarded([this] { m_session.playlistReady(); }); });
}

void Tmainform::closeEvent(QCloseEvent *event)
{
    guarded([this] { FormClose(); });
    event->accept();
}

void Tmainform::FormClose()
{
    m_session.end();
}

void Tmainform::EnablePlayControls(bool enabled)
{
    for (QWidget *control : {static_cast<QWidget *>(ui.b2), static_cast<QWidget *>(ui.b3),
                             static_cast<QWidget *>(ui.b4), static_cast<QWidget *>(ui.b5),
                             static_cast<QWidget *>(ui.b6), static_cast<QWidget *>(ui.b7),
                             static_cast<QWidget *>(ui.b8), static_cast<QWidget *>(ui.b10),
                             static_cast<QWidget *>(ui.sb1)})
        control->setEnabled(enabled);
}

void Tmainform::AttachVideoToPanel()
{
    m_session.stage().attachHome();
}

void Tmainform::AttachVideo()
{
    m_session.stage().attach();
}

// What each shown neighbour of the video panel lies over of it, in the panel's
// coordinates, and whether it is the side panel.
QList<std::pair<QRect, bool>> Tmainform::neighboursOverVideoPanel() const
{
    QList<std::pair<QRect, bool>> over;
    const QRect panel = ui.suiPanel1->geometry();
    for (const QWidget *neighbour :
         ui.suiPanel1->parentWidget()->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly))
        if (neighbour != ui.suiPanel1 && !neighbour->isHidden())
            over.append({neighbour->geometry().intersected(panel).translated(-panel.topLeft()),
                         neighbour == ui.suiSideChannel1});
    return over;
}

// The part of the video area that the left column leaves in sight: its edit boxes and
// buttons reach a few pixels into it, and a picture laid out under them would lose its
// leftmost columns. The side panel is left out: it slides over the picture only for a
// while, and the mask keeps the picture whole under it.
QRect Tmainform::visibleVideoArea() const
{
    QRect area = ui.PaintBox1->geometry();
    for (const auto &[over, sidePanel] : neighboursOverVideoPanel())
        if (!sidePanel && over.intersects(area) && over.left() <= area.left())
            area.setLeft(over.right() + 1);
    return area;
}

// What of the video panel its neighbours lie over (the left column reaches a few pixels
// into it, the side panel when out), in the panel's coordinates.
QRegion Tmainform::controlsOverVideoPanel() const
{
    QRegion covered;
    for (const auto &[over, sidePanel] : neighboursOverVideoPanel())
        covered += over;
    return covered;
}

void Tmainform::b1Click()
{
    const QString chosen = Dialogs::current().openFile(this, openFilter);
    if (chosen.isEmpty())
        return;
    m_session.playFile(chosen);
}

void Tmainform::dragEnterEvent(QDragEnterEvent *event)
{
    welcomeLocalFiles(event);
}

void Tmainform::dragMoveEvent(QDragMoveEvent *event)
{
    welcomeLocalFiles(event);
}

// A drop plays its first file as "打开" does.
void Tmainform::dropEvent(QDropEvent *event)
{
    const QStringList files = takeDroppedFiles(event);
    if (files.isEmpty())
        return;
    guarded([&] { m_session.playFile(files.first()); });
}

void Tmainform::sbDblClick()
{
    const int index = m_panel->playlistRowOf(ui.sb->selectedRow());
    // Without a selected entry there is nothing to play.
    if (index < 0)
        return;
    if (!m_session.selectEntry(index))
        return;
    EnablePlayControls(true);
    m_session.PlayCurrent();
}

void Tmainform::b2Click()
{
    m_session.pauseOrResume();
}

void Tmainform::b3Click()
{
    m_session.replay();
}

void Tmainform::b5Click()
{
    m_session.previous();
}

void Tmainform::b6Click()
{
    m_session.next();
}

void Tmainform::b7Click()
{
    m_session.stepForward();
}

void Tmainform::b8Click()
{
    m_session.stepBack();
}

void Tmainform::sb1MouseUp()
{
    m_session.releaseAt(ui.sb1->value());
}

void Tmainform::b4Click()
{
    const MediaDevice::Mode before = m_session.holdStill();
    // The whole video area, as it shows on screen, at its size.
    const QImage picture = ui.suiPanel1->grab(ui.PaintBox1->geometry()).toImage();
    picform->showCapture(picture, before);
    ui.PaintBox1->update();
}

void Tmainform::b10Click()
{
    showfull->AttachVideo();
    showfull->exec();
}

void Tmainform::PaintBox1DblClick()
{
    b10Click();
}

void Tmainform::b9Click()
{
    singform->exec();
}

void Tmainform::b11Click()
{
    m_session.end();
    close();
}

void Tmainform::ShowTimes()
{
    ui.st->setPanelText(2, showTimesText(m_session.length(), m_session.position()));
}

void Tmainform::ShowSongInfo()
{
    try {
        showStoredDetails();
        ui.st->setToolTip(QString());
    } catch (const AppError &error) {
        // The song plays on without its details when the library cannot answer
        // (locked by another program, damaged, gone).
        for (QLineEdit *edit : {ui.e1, ui.e2, ui.e3, ui.e4})
            edit->clear();
        ui.st->setPanelText(1, detailsUnavailable);
        ui.st->setToolTip(errorBoxText(error.message()));
        qCWarning(lcPlayback).noquote() << error.message();
    }
}

void Tmainform::showStoredDetails()
{
    // The entry being played, which after an auto-advance is not the selected one; by
    // its record, since two songs may carry one item number. The session read it as the
    // song started.
    const int playing = m_session.playerState().PlayIndex;
    const PlaybackSession::PlayingSong &playingSong = m_session.playingSong();
    if (!playingSong.unavailable.isEmpty())
        throw AppError(playingSong.unavailable);
    const SongRecord song = playingSong.record.value_or(SongRecord{});
    ui.e1->setText(song[SongRecord::Name]);
    ui.e2->setText(song[SongRecord::Sing]);
    ui.e3->setText(song[SongRecord::Special]);
    ui.e4->setText(song[SongRecord::Language]);
    ui.st->setPanelText(1, QStringLiteral(" 第%1首  共%2首")
                               .arg(playing + 1)
                               .arg(m_library.recordCount()));
}

void Tmainform::suiTrackBar1Change()
{
    SetAudio(3);
}

void Tmainform::suiTrackBar2Change()
{
    SetAudio(1);
}

void Tmainform::suiTrackBar3Change()
{
    SetAudio(2);
}

void Tmainform::suiRadioButton1Click()
{
    SetAudio(4);
    m_session.rememberChannelChoice(ChannelChoice::Left);
}

void Tmainform::suiRadioButton2Click()
{
    SetAudio(5);
    m_session.rememberChannelChoice(ChannelChoice::Right);
}

void Tmainform::r3Click()
{
    SetAudio(6);
    m_session.rememberChannelChoice(ChannelChoice::Both);
}

void Tmainform::suiRadioButton4Click()
{
    SetAudio(7);
    m_session.rememberChannelChoice(ChannelChoice::None);
}

void Tmainform::SetAudio(unsigned code)
{
    switch (code) {
    case 1:
        m_session.setLevel(PlaybackSession::Level::Left, ui.suiTrackBar2->value());
        break;
    case 2:
        m_session.setLevel(PlaybackSession::Level::Right, ui.suiTrackBar3->value());
        break;
    case 3:
        m_session.setLevel(PlaybackSession::Level::Overall, ui.suiTrackBar1->value());
        break;
    default:
        // 4..7 are the channel choices' own numbers.
        if (const std::optional<ChannelChoice> choice = channelChoiceOf(int(code)))
            m_session.putChannelChoice(*choice);
        break;
    }
}

void Tmainform::showChannelChoice(ChannelChoice choice)
{
    // In the order of the choices' numbers: 左, 右, 立, 静.
    const std::array buttons{ui.suiRadioButton1, ui.suiRadioButton2, ui.r3, ui.suiRadioButton4};
    buttons.at(int(choice) - int(ChannelChoice::Left))->setChecked(true);
}

void Tmainform::Timer2Timer()
{
    ui.st->setPanelText(3, clockText(QDateTime::currentDateTime()));
}

void Tmainform::restoreFromAnotherCopy(const QString &activationToken)
{
    Desktop::activate(*this, activationToken);
}
