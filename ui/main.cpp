#include "ui/main.h"

#include "core/ClockText.h"
#include "core/ErrorText.h"
#include "core/PathRules.h"
#include "core/PlaylistAdvance.h"
#include "core/RequestQueue.h"
#include "core/SongRecord.h"
#include "core/TimeText.h"
#include "core/VolumeWord.h"
#include "platform/AudioOutput.h"
#include "platform/DeviceGains.h"
#include "platform/DatJournalFile.h"
#include "platform/Desktop.h"
#include "platform/Dialogs.h"
#include "platform/ErrorBox.h"
#include "platform/Files.h"
#include "platform/Library.h"
#include "ui/Drops.h"
#include "ui/EdgeAnchors.h"
#include "ui/HandlerConnection.h"
#include "ui/PlaybackErrors.h"
#include "ui/PlayerKeys.h"
#include "ui/RequestPanel.h"
#include "ui/SongFinder.h"
#include "ui/allscreen.h"
#include "ui/pic.h"
#include "ui/sing.h"

#include <QCloseEvent>
#include <QDateTime>
#include <QDropEvent>
#include <QGuiApplication>
#include <QAction>
#include <QKeyEvent>
#include <QLoggingCategory>
#include <QStringListModel>
#include <QTextStream>
#include <QWindow>
#include <QScreen>

#include <array>

Tmainform *mainform = nullptr;

// What plays and what is skipped, for whoever looks after an unattended player
// (QT_LOGGING_RULES="vanto.playback.info=true").
Q_LOGGING_CATEGORY(lcPlayback, "vanto.playback", QtWarningMsg)

namespace {
const QList<int> statusPanelWidths = {70, 120, 205, 50};
const QSize smallestSize(125, 50);
const QString openFilter =
    QStringLiteral("*.avi;*.dat;*.mpeg;*.wav;*mp3|*.avi;*.dat;*.mpeg;*.wav;*.mp3|*.*|*.*");
const QString pauseCaption = QStringLiteral("暂停");
const QString playCaption = QStringLiteral("播放");
const QString detailsUnavailable = QStringLiteral(" 歌曲信息无法读取");
const QString requestsDropped = QStringLiteral(" 已跳过删除的点歌");
const QString requestsUnstored = QStringLiteral(" 已点歌曲无法保存");

// ←/→ jump this far; 9/0 move the overall volume this far.
constexpr int JumpMs = 5000;
constexpr int VolumeKeyStep = 8;

bool isEnter(const QKeyEvent *key)
{
    return key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
}

} // namespace

Tmainform::Tmainform(Library &library, QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint),
      m_library(library),
      m_playbackErrors(new PlaybackErrorsWindow(this)),
      m_finder(new SongFinder(library, this)),
      m_requests(new RequestPanel(library))
{
    m_finder->setObjectName(QStringLiteral("finder"));
    // The device and the timers are found by their names, as the controls are.
    const auto ownPart = [this](QObject &part, const char *name) {
        part.setParent(this);
        part.setObjectName(QLatin1String(name));
    };
    ownPart(MediaPlayer1, "MediaPlayer1");
    ownPart(Timer1, "Timer1");
    ownPart(Timer2, "Timer2");
    ui.setupUi(this);
    ui.sb->showLines(library.playlistNames());
    ui.sing->showLines(library.playlistPaths());
    QObject::connect(&library, &Library::changedElsewhere, this,
                     [this] { guarded([this] { reloadChangedPlaylist(); }); });
    setUpControls();
    connectHandlers();
    setMinimumSize(smallestSize);
    setAcceptDrops(true);

    // Restored, the window sits at the desktop's centre.
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        QRect normal(QPoint(), size());
        normal.moveCenter(screen->availableGeometry().center());
        setGeometry(normal);
    }
    // The video panel is where a first video appears, before a medium is attached.
    MediaPlayer1.setDisplay(ui.suiPanel1);
    // The window owns the device: it hands it the output's volume and channels.
    followOutputGains(MediaPlayer1);
    // The end of a medium is acted on as the engine reports it, by the tick's own
    // logic, not up to a second later at the next tick; queued, so the device is not
    // re-entered from its own report.
    QObject::connect(&MediaPlayer1, &MediaDevice::modeChanged, this, [this](MediaDevice::Mode mode) {
        if (mode == MediaDevice::Mode::Stopped)
            QMetaObject::invokeMethod(this, [this] { guarded([this] { actOnEnd(); }); }, Qt::QueuedConnection);
    });
    // What the desktop's media controls follow.
    connect(&MediaPlayer1, &MediaDevice::modeChanged, this, &Tmainform::playbackChanged);
    connect(&MediaPlayer1, &MediaDevice::positionJumped, this, &Tmainform::positionJumped);
    connect(ui.suiTrackBar1, &QSlider::valueChanged, this, &Tmainform::overallVolumeChanged);
    // FormCreate: no rename is pending at start.
    player.DatOldName.clear();
    player.DatNewName.clear();
}

Tmainform::~Tmainform()
{
    // Also when the program ends without closing the window first: a renamed
    // ".dat" file must get its name back.
    guarded([this] { FormClose(); });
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

    Timer1.setInterval(1000);
    Timer2.setInterval(1000);
    Timer2.start();
}

void Tmainform::connectHandlers()
{
    auto handle = [this](auto *sender, auto signal, void (Tmainform::*handler)()) {
        connectHandler(sender, signal, this, handler);
    };
    handle(&Timer1, &QTimer::timeout, &Tmainform::Timer1Timer);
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
    connectSearch();
    connectRequests();
    connectKeys();
}

void Tmainform::connectSearch()
{
    connect(ui.search, &QLineEdit::textChanged, this, [this](const QString &text) {
        m_finder->setQuery(text);
        holdPlaylistOut();
    });
    connect(m_finder, &SongFinder::resultsChanged, this, [this] { showSearchResults(); });
    ui.search->installEventFilter(this);
    ui.sb->installEventFilter(this);
    // Typed into when asked for (a click, Ctrl+F or /): holding the keyboard from the
    // start it would keep the player's keys from working.
    ui.search->setFocusPolicy(Qt::ClickFocus);
}

// The playlist stays out while someone types in the search field or a search shows.
void Tmainform::holdPlaylistOut()
{
    ui.suiSideChannel1->setHeld(ui.search->hasFocus() || !ui.search->text().isEmpty());
}

void Tmainform::showSearchResults()
{
    const bool searching = m_finder->isSearching();
    if (searching)
        showRequests(false);
    if (searching && ui.sb->model() != m_finder->results())
        ui.sb->showFor(m_finder->results());
    else if (!searching && ui.sb->model() != m_library.playlistNames())
        ui.sb->showLines(m_library.playlistNames());
    if (searching) {
        ui.sb->setCurrentRow(0);
    } else if (player.PlayIndex >= 0 && player.PlayIndex < playlistCount()) {
        // Back to the whole playlist, with the song that plays in view.
        ui.sb->scrollTo(m_library.playlistNames()->index(player.PlayIndex));
    }
}

void Tmainform::connectRequests()
{
    m_requests->setObjectName(QStringLiteral("requests"));
    m_requests->setParent(ui.suiSideChannel1);
    m_requests->setGeometry(ui.sb->geometry());
    m_requests->hide();
    EdgeAnchors::pin(m_requests, Qt::LeftEdge | Qt::TopEdge | Qt::BottomEdge);
    connect(ui.requestsButton, &QPushButton::toggled, this, [this](bool shown) { showRequests(shown); });
    const auto showCount = [this] {
        const qsizetype count = m_library.requests().size();
        ui.requestsButton->setText(count ? QStringLiteral("已点%1").arg(count) : QStringLiteral("已点"));
    };
    connect(&m_library, &Library::requestsChanged, this, showCount);
    connect(m_requests, &RequestPanel::skipAsked, this, [this] { skipSong(); });
    connect(m_requests, &RequestPanel::filesDropped, this,
            [this](const QStringList &files) { guarded([&] { requestFiles(files); }); });
    connect(m_requests, &RequestPanel::restartAsked, this, [this] { restartSong(); });

    // The playlist's own: 点歌 (Insert) and play now, on its context menu and keys.
    auto *request = new QAction(QStringLiteral("点歌"), ui.sb);
    request->setShortcut(QKeySequence(Qt::Key_Insert));
    request->setShortcutContext(Qt::WidgetShortcut);
    connect(request, &QAction::triggered, this, [this] { guarded([this] { requestFound(ui.sb->selectedRow()); }); });
    auto *playNow = new QAction(QStringLiteral("立即播放"), ui.sb);
    connect(playNow, &QAction::triggered, this, [this] { guarded([this] { sbDblClick(); }); });
    ui.sb->addActions({request, playNow});
    ui.sb->setContextMenuPolicy(Qt::ActionsContextMenu);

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
    key(Qt::Key_Left, [this] { jumpBy(-JumpMs); });
    key(Qt::Key_Right, [this] { jumpBy(JumpMs); });
    key(Qt::Key_PageUp, button(ui.b5));
    key(Qt::Key_PageDown, button(ui.b6));
    key(Qt::Key_F, [this] { showfull->isVisible() ? showfull->pbDblClick() : ui.b10->click(); });
    key(Qt::Key_Escape, [] {
        if (showfull->isVisible())
            showfull->pbDblClick();
    });
    key(Qt::Key_M, [this] { toggleMute(); });
    key(Qt::Key_9, [this] { ui.suiTrackBar1->setValue(ui.suiTrackBar1->value() - VolumeKeyStep); });
    key(Qt::Key_0, [this] { ui.suiTrackBar1->setValue(ui.suiTrackBar1->value() + VolumeKeyStep); });
    key(Qt::CTRL | Qt::Key_O, button(ui.b1));
    key(Qt::Key_S, button(ui.b4));
    key(Qt::CTRL | Qt::Key_Q, button(ui.b11));
    key(Qt::CTRL | Qt::Key_F, [this] { focusSearch(); });
    key(Qt::Key_Slash, [this] { focusSearch(); });
    key(Qt::Key_F2, [this] { ui.requestsButton->toggle(); });
    key(Qt::CTRL | Qt::Key_Right, [this] { skipSong(); });
    key(Qt::CTRL | Qt::Key_R, [this] { restartSong(); });
    key(Qt::Key_V, [this] { toggleVocalSide(); });
}

void Tmainform::focusSearch()
{
    if (showfull->isVisible())
        return;
    ui.search->setFocus(Qt::ShortcutFocusReason);
    ui.search->selectAll();
}

void Tmainform::jumpBy(int ms)
{
    if (!MediaPlayer1.isOpen())
        return;
    seekTo(MediaPlayer1.position() + ms * MediaDevice::UnitsPerSecond / 1000);
}

void Tmainform::toggleMute()
{
    QRadioButton *mute = ui.suiRadioButton4;
    if (!mute->isChecked()) {
        for (QRadioButton *choice : {ui.suiRadioButton1, ui.suiRadioButton2, ui.r3})
            if (choice->isChecked())
                m_choiceBeforeMute = choice;
        mute->click();
    } else if (m_choiceBeforeMute) {
        m_choiceBeforeMute->click();
    } else {
        ui.r3->click();
    }
}

void Tmainform::showRequests(bool shown)
{
    if (shown == m_requests->isVisible())
        return;
    if (shown)
        ui.search->clear();
    ui.requestsButton->setChecked(shown);
    m_requests->setVisible(shown);
    ui.sb->setVisible(!shown);
}

void Tmainform::requestFound(int shownRow)
{
    const qint64 record = m_library.playlistRecord(playlistRowOf(shownRow));
    if (record == 0)
        return;
    m_library.changeRequests([record](RequestQueue &queue) { queue.request(record); });
    qCInfo(lcPlayback).noquote()
        << QStringLiteral("requested: %1").arg(m_library.playlistPath(m_library.playlistIndexOf(record)));
    if (nothingPlays())
        advanceToNextEntry();
}

bool Tmainform::nothingPlays() const
{
    return !MediaPlayer1.isOpen() || MediaPlayer1.mode() == MediaDevice::Mode::Stopped;
}

void Tmainform::skipSong()
{
    if (MediaPlayer1.isOpen() || !m_library.requests().isEmpty())
        advanceToNextEntry();
}

void Tmainform::restartSong()
{
    if (MediaPlayer1.isOpen())
        b3Click();
}

void Tmainform::takeRequests(const RequestQueue &queue)
{
    try {
        m_library.changeRequests([&queue](RequestQueue &stored) { stored = queue; });
    } catch (const AppError &error) {
        ui.st->setPanelText(1, requestsUnstored);
        ui.st->setToolTip(errorBoxText(error.message()));
        qCWarning(lcPlayback).noquote() << error.message();
    }
}

// The playlist entry a row of the list stands for: the list shows either the whole
// playlist or the search's results.
int Tmainform::playlistRowOf(int shownRow) const
{
    return m_finder->isSearching() ? m_finder->results()->playlistRow(shownRow) : shownRow;
}

void Tmainform::playFound(int shownRow)
{
    ui.sb->setCurrentRow(shownRow);
    if (ui.sb->selectedRow() == shownRow && shownRow >= 0)
        sbDblClick();
}

int Tmainform::playlistCount() const
{
    return m_library.playlistNames()->rowCount();
}

bool Tmainform::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == windowHandle() && event->type() == QEvent::Expose && windowHandle()->isExposed()) {
        // Queued behind the drawing this exposure starts; files handed over meanwhile
        // open once the playlist is there.
        windowHandle()->removeEventFilter(this);
        QMetaObject::invokeMethod(this, [this] { guarded([this] { FormActivate(); }); }, Qt::QueuedConnection);
    }
    if (watched == ui.search && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut))
        holdPlaylistOut();
    else if (watched == ui.search && event->type() == QEvent::KeyPress
             && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape)
        ui.search->clear();
    else if (watched == ui.search && event->type() == QEvent::KeyPress && isEnter(static_cast<QKeyEvent *>(event))) {
        // Enter requests the first result, Ctrl+Enter plays it now.
        const bool now = static_cast<QKeyEvent *>(event)->modifiers() & Qt::ControlModifier;
        guarded([this, now] { now ? playFound(0) : requestFound(0); });
        return true;
    } else if (watched == ui.sb && event->type() == QEvent::KeyPress && isEnter(static_cast<QKeyEvent *>(event))) {
        // On a search's results Enter requests, Ctrl+Enter plays now; on the playlist
        // Enter plays.
        const bool now = !m_finder->isSearching() || (static_cast<QKeyEvent *>(event)->modifiers() & Qt::ControlModifier);
        guarded([this, now] { now ? sbDblClick() : requestFound(ui.sb->selectedRow()); });
        return true;
    }
    else if (watched == ui.sb->viewport() && event->type() == QEvent::MouseButtonDblClick)
        guarded([this] { sbDblClick(); });
    else if (watched == ui.sb1 && event->type() == QEvent::MouseButtonRelease)
        // Run after the slider has taken the release, so its position is final.
        QMetaObject::invokeMethod(this, [this] { guarded([this] { sb1MouseUp(); }); },
                                  Qt::QueuedConnection);
    else if (watched == ui.PaintBox1 && event->type() == QEvent::MouseButtonDblClick)
        guarded([this] { PaintBox1DblClick(); });
    else if (watched == ui.PaintBox1 && event->type() == QEvent::Resize)
        // The picture follows the video area when the window changes size.
        followVideoArea(ui.suiPanel1, ui.PaintBox1->geometry());
    else if (watched == ui.suiSideChannel1 && event->type() == QEvent::Resize
             && MediaPlayer1.display() == ui.suiPanel1)
        // The side panel slid out over the video or back.
        MediaPlayer1.setCoveredParts(controlsOverVideoPanel());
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
    m_library.LoadPlaylistInBackground([this] {
        m_playlistPending = false;
        guarded([this] { openFiles(std::exchange(m_pendingFiles, {})); });
    });
}

void Tmainform::reloadChangedPlaylist()
{
    // Read in the background: with a large library a reading on this thread would
    // stall the window at every song another player adds. The playing entry and the
    // selection stay on their songs, wherever the reading puts them.
    const qint64 playing = m_library.playlistRecord(player.PlayIndex);
    const qint64 selected = m_library.playlistRecord(playlistRowOf(ui.sb->selectedRow()));
    m_library.ReloadChangedInBackground([this, playing, selected] {
        if (const int index = m_library.playlistIndexOf(playing); index >= 0)
            player.PlayIndex = index;
        if (const int index = m_library.playlistIndexOf(selected); index >= 0 && !m_finder->isSearching())
            ui.sb->setCurrentRow(index);
    });
}

void Tmainform::closeEvent(QCloseEvent *event)
{
    guarded([this] { FormClose(); });
    event->accept();
}

void Tmainform::FormClose()
{
    MediaPlayer1.close();
    restoreDatName(player, Files::renameNoReplace, Files::exists, DatJournalFile::ofThisProgram());
    // A queue change that could not be stored gets a last chance.
    m_library.storeRequests();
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

void Tmainform::PrepareCurrentFile()
{
    // The picture stays until the next medium's takes its place.
    MediaPlayer1.close(MediaDevice::Picture::KeepUntilNextOpen);
    applyDatRule(player, Files::renameNoReplace, Files::exists, DatJournalFile::ofThisProgram());
}

void Tmainform::showVideoAreaFor(const QString &file)
{
    ui.PaintBox1->setVisible(PathRules::isVideoFile(file));
}

void Tmainform::AttachVideoToPanel()
{
    attachVideoTo(ui.suiPanel1, ui.PaintBox1->geometry());
}

void Tmainform::attachVideoTo(QWidget *display, const QRect &area)
{
    MediaPlayer1.setCoveredParts(display == ui.suiPanel1 ? controlsOverVideoPanel() : QRegion());
    MediaPlayer1.setDisplay(display);
    MediaPlayer1.setDisplayArea(area);
}

// What of the video panel its neighbours lie over (the left column reaches a few pixels
// into it, the side panel when out), in the panel's coordinates.
QRegion Tmainform::controlsOverVideoPanel() const
{
    QRegion covered;
    const QRect panel = ui.suiPanel1->geometry();
    for (const QWidget *neighbour :
         ui.suiPanel1->parentWidget()->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly))
        if (neighbour != ui.suiPanel1 && !neighbour->isHidden())
            covered += neighbour->geometry().intersected(panel).translated(-panel.topLeft());
    return covered;
}

void Tmainform::followVideoArea(const QWidget *display, const QRect &area)
{
    if (MediaPlayer1.display() != display)
        return;
    if (display == ui.suiPanel1)
        MediaPlayer1.setCoveredParts(controlsOverVideoPanel());
    MediaPlayer1.setDisplayArea(area);
}

void Tmainform::resumePlayback()
{
    MediaPlayer1.play();
}

void Tmainform::AttachVideo()
{
    if (showfull && showfull->isVisible())
        showfull->AttachVideo();
    else
        AttachVideoToPanel();
}

PendingRename Tmainform::playingRename() const
{
    if (player.DatOldName.isEmpty() || player.DatNewName.isEmpty())
        return {};
    return {player.DatOldName, player.DatNewName};
}

QString Tmainform::userFileName() const
{
    // A ".dat" file plays under its temporary ".mpeg" name, which the user never had.
    const bool renamed = !player.DatNewName.isEmpty() && player.CurrentFile == player.DatNewName;
    return renamed ? player.DatOldName : player.CurrentFile;
}

void Tmainform::openCurrentFile()
{
    MediaPlayer1.setFileName(player.CurrentFile, userFileName());
    showVideoAreaFor(player.CurrentFile);
    applyRememberedChannel();
    MediaPlayer1.open();
}

void Tmainform::PlayCurrent()
{
    PrepareCurrentFile();
    openCurrentFile();
    Timer1.start();
    ShowSongInfo();
    ShowTimes();
    AttachVideo();
    MediaPlayer1.play();
    ui.sb1->setMaximum(MediaPlayer1.length());
    qCInfo(lcPlayback).noquote() << QStringLiteral("playing: %1").arg(userFileName());
}

void Tmainform::b1Click()
{
    const QString chosen = Dialogs::current().openFile(this, openFilter);
    if (chosen.isEmpty())
        return;
    playFile(chosen);
}

void Tmainform::openFiles(const QStringList &files)
{
    if (m_playlistPending) {
        // Before the playlist is built the queue cannot find its records.
        m_pendingFiles += files;
        return;
    }
    if (files.isEmpty())
        return;
    try {
        playFile(files.first());
    } catch (const AppError &) {
        // The others are requested all the same (and the first of them starts).
        requestFiles(files.mid(1));
        throw;
    }
    requestFiles(files.mid(1));
}

void Tmainform::requestFiles(const QStringList &files)
{
    QTextStream err(stderr);
    QList<qint64> records;
    for (const QString &file : files) {
        if (const qint64 record = m_library.playlistRecord(playlistIndexOfPath(file)))
            records << record;
        else
            err << QStringLiteral("vanto: 不在歌曲库中，没有加入已点：%1\n").arg(file);
    }
    if (records.isEmpty())
        return;
    m_library.changeRequests([&records](RequestQueue &queue) { queue.request(records); });
    if (nothingPlays())
        advanceToNextEntry();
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
    guarded([&] { playFile(files.first()); });
}

void Tmainform::playFile(const QString &file)
{
    player.CurrentFile = file;
    PrepareCurrentFile();
    openCurrentFile();
    Timer1.start();
    AttachVideo();
    MediaPlayer1.play();
    ui.sb1->setMaximum(MediaPlayer1.length());
    EnablePlayControls(true);
}

void Tmainform::sbDblClick()
{
    const int index = playlistRowOf(ui.sb->selectedRow());
    // Without a selected entry there is nothing to play.
    if (index < 0)
        return;
    player.PlayIndex = index;
    player.CurrentFile = m_library.playlistPath(index);
    if (!Files::exists(player.CurrentFile))
        return;
    EnablePlayControls(true);
    PlayCurrent();
}

void Tmainform::b2Click()
{
    MediaPlayer1.pause();
    Timer1.isActive() ? Timer1.stop() : Timer1.start();
    ui.b2->setText(ui.b2->text() == pauseCaption ? playCaption : pauseCaption);
}

void Tmainform::b3Click()
{
    Timer1.start();
    MediaPlayer1.rewind();
    MediaPlayer1.play();
}

void Tmainform::b5Click()
{
    MediaPlayer1.previous();
}

void Tmainform::b6Click()
{
    MediaPlayer1.next();
}

void Tmainform::b7Click()
{
    MediaPlayer1.step();
    MediaPlayer1.play();
}

void Tmainform::b8Click()
{
    MediaPlayer1.back();
    MediaPlayer1.play();
}

void Tmainform::sb1MouseUp()
{
    MediaPlayer1.setPosition(ui.sb1->value());
    if (MediaPlayer1.position() < MediaPlayer1.length())
        MediaPlayer1.play();
}

void Tmainform::b4Click()
{
    const MediaDevice::Mode before = MediaPlayer1.mode();
    // A paused medium already holds still (and must stay paused afterwards).
    if (before != MediaDevice::Mode::Paused)
        MediaPlayer1.stop();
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
    MediaPlayer1.close();
    close();
}

void Tmainform::Timer1Timer()
{
    // Nothing open (a replay or an open that failed): stop tracking quietly.
    if (!MediaPlayer1.isOpen()) {
        Timer1.stop();
        return;
    }
    const int position = MediaPlayer1.position();
    const int length = MediaPlayer1.length();
    if (position < length) {
        ui.sb1->setValue(MediaPlayer1.position());
        ShowTimes();
        return;
    }
    advanceToNextEntry();
}

void Tmainform::actOnEnd()
{
    if (Timer1.isActive() && MediaPlayer1.isOpen() && MediaPlayer1.position() >= MediaPlayer1.length())
        Timer1Timer();
}

PlaylistPaths Tmainform::playlistPaths() const
{
    // The entry count is the playlist's (the list may show a search's results).
    return {playlistCount(), [this](qint32 index) { return m_library.playlistPath(index); }};
}

int Tmainform::playlistIndexOfPath(const QString &path) const
{
    const int index = m_library.playlistIndexOfPath(path);
    return index < playlistCount() ? index : -1;
}

void Tmainform::advanceToNextEntry()
{
    const PlaylistPaths paths = playlistPaths();
    int dropped = 0;
    // The status bar says once that requests of deleted songs were passed over.
    const auto sayDropped = [&] {
        if (dropped > 0)
            ui.st->setPanelText(1, requestsDropped);
    };
    for (qsizetype failed = 0;;) {
        RequestQueue queue = m_library.requests();
        const SongAfter after =
            songAfter(queue, [this](qint64 record) { return m_library.playlistIndexOf(record); },
                      player.PlayIndex, player.CurrentFile, paths, ui.cyc->isChecked());
        if (after.requested || after.dropped > 0)
            takeRequests(queue);
        dropped += after.dropped;
        player.PlayIndex = after.step.playIndex;
        player.CurrentFile = after.step.currentFile;
        // The end of the list, or a whole pass without a playable entry.
        if (!after.step.start || failed >= paths.count) {
            stopAtEndOfPlaylist();
            return sayDropped();
        }
        try {
            PlayCurrent();
            return sayDropped();
        } catch (const AppError &error) {
            // Nobody may be at the screen: note why this entry does not play, without
            // waiting for a click, and go on with the one after it.
            qCInfo(lcPlayback).noquote()
                << QStringLiteral("not playable: %1: %2").arg(userFileName(), error.message());
            m_playbackErrors->report(error.message());
            // Requests are each tried once; the pass through the playlist counts apart.
            if (!after.requested)
                ++failed;
        }
    }
}

void Tmainform::stopAtEndOfPlaylist()
{
    Timer1.stop();
    MediaPlayer1.close();
    ui.PaintBox1->hide();
}

void Tmainform::ShowTimes()
{
    ui.st->setPanelText(2, showTimesText(MediaPlayer1.length(), MediaPlayer1.position()));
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
    // its record, since two songs may carry one item number.
    const SongRecord song = m_library.storedEntry(player.PlayIndex).value_or(SongRecord{});
    ui.e1->setText(song[SongRecord::Name]);
    ui.e2->setText(song[SongRecord::Sing]);
    ui.e3->setText(song[SongRecord::Special]);
    ui.e4->setText(song[SongRecord::Language]);
    ui.st->setPanelText(1, QStringLiteral(" 第%1首  共%2首")
                               .arg(player.PlayIndex + 1)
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
    rememberChannelChoice(ChannelChoice::Left);
}

void Tmainform::suiRadioButton2Click()
{
    SetAudio(5);
    rememberChannelChoice(ChannelChoice::Right);
}

void Tmainform::r3Click()
{
    SetAudio(6);
    rememberChannelChoice(ChannelChoice::Both);
}

void Tmainform::suiRadioButton4Click()
{
    SetAudio(7);
    rememberChannelChoice(ChannelChoice::None);
}

void Tmainform::SetAudio(unsigned code)
{
    switch (code) {
    case 1:
        SliderLevel = ui.suiTrackBar2->value();
        VolumeWord = VolumeWord::withLeft(WaveOut::volume(), SliderLevel);
        WaveOut::setVolume(VolumeWord);
        break;
    case 2:
        SliderLevel = ui.suiTrackBar3->value();
        VolumeWord = VolumeWord::withRight(WaveOut::volume(), SliderLevel);
        WaveOut::setVolume(VolumeWord);
        break;
    case 3:
        SliderLevel = ui.suiTrackBar1->value();
        VolumeWord = VolumeWord::bothChannels(SliderLevel);
        WaveOut::setVolume(VolumeWord);
        break;
    case 4: {
        const MciCommands::Batch together;
        MciCommands::send(QStringLiteral("set all audio all off"));
        MciCommands::send(QStringLiteral("set all audio left on"));
        break;
    }
    case 5: {
        const MciCommands::Batch together;
        MciCommands::send(QStringLiteral("set all audio all off"));
        MciCommands::send(QStringLiteral("set all audio right on"));
        break;
    }
    case 6:
        MciCommands::send(QStringLiteral("set all audio all on"));
        break;
    case 7:
        MciCommands::send(QStringLiteral("set all audio all off"));
        break;
    default:
        break;
    }
}

void Tmainform::applyRememberedChannel()
{
    std::optional<ChannelChoice> remembered;
    try {
        remembered = m_library.rememberedChannel(userFileName());
    } catch (const AppError &error) {
        // The song plays with the choice in force.
        qCWarning(lcPlayback).noquote() << error.message();
    }
    if (remembered)
        putChannelChoice(*remembered);
}

void Tmainform::rememberChannelChoice(ChannelChoice choice)
{
    if (MediaPlayer1.isOpen())
        m_library.rememberChannel(userFileName(), choice);
}

void Tmainform::putChannelChoice(ChannelChoice choice)
{
    // SetAudio's action codes for the four choices are their numbers.
    SetAudio(unsigned(choice));
    // In the order of the choices' numbers: 左, 右, 立, 静.
    const std::array buttons{ui.suiRadioButton1, ui.suiRadioButton2, ui.r3, ui.suiRadioButton4};
    buttons.at(int(choice) - int(ChannelChoice::Left))->setChecked(true);
}

void Tmainform::toggleVocalSide()
{
    const ChannelSwitch now = AudioOutput::channels();
    ChannelChoice other = ChannelChoice::Left;
    if (now.left && !now.right)
        other = ChannelChoice::Right;
    else if (now.left == now.right) {
        // From both or none: to the song's remembered side, else the left one.
        const std::optional<ChannelChoice> remembered =
            MediaPlayer1.isOpen() ? m_library.rememberedChannel(userFileName()) : std::nullopt;
        other = remembered == ChannelChoice::Right ? ChannelChoice::Right : ChannelChoice::Left;
    }
    putChannelChoice(other);
}

void Tmainform::Timer2Timer()
{
    ui.st->setPanelText(3, clockText(QDateTime::currentDateTime()));
}

void Tmainform::restoreFromAnotherCopy(const QString &activationToken)
{
    Desktop::activate(*this, activationToken);
}

QString Tmainform::playingFile() const
{
    return MediaPlayer1.isOpen() ? userFileName() : QString();
}

qint64 Tmainform::playingRecord() const
{
    // A file opened through b1 leaves PlayIndex at the entry played before it.
    const bool entryPlays = MediaPlayer1.isOpen() && player.PlayIndex >= 0
                            && player.PlayIndex < playlistCount()
                            && m_library.playlistPath(player.PlayIndex) == userFileName();
    return entryPlays ? m_library.playlistRecord(player.PlayIndex) : 0;
}

int Tmainform::playingPosition() const
{
    return MediaPlayer1.isOpen() ? MediaPlayer1.position() : 0;
}

int Tmainform::playingLength() const
{
    return MediaPlayer1.isOpen() ? MediaPlayer1.length() : 0;
}

void Tmainform::seekTo(int units)
{
    ui.sb1->setValue(units);
    // A paused song stays paused where it is put: playing it for the moment between a
    // release's play and a pause would move it on by however long that moment lasts.
    if (MediaPlayer1.mode() == MediaDevice::Mode::Paused)
        MediaPlayer1.setPositionPaused(units);
    else
        sb1MouseUp();
}

int Tmainform::overallVolume() const
{
    return ui.suiTrackBar1->value();
}

void Tmainform::setOverallVolume(int level)
{
    ui.suiTrackBar1->setValue(level);
}
