/*
 * Builds the TV window as layers, the video area at the bottom, the idle page above it and the
 * song texts on top, and keeps them in step with the session. The session's signals drive it: a
 * start fills the banner, progress decides about the next-up lines, a queue change rewrites the
 * idle list, and mode changes or the playlist's end choose between idle page and video. Sizes all
 * derive from the window's, in layOut() on each resize. fitOverlays() has to run again whenever
 * the banner or next-up changes its text or the banner comes or goes, because one is placed by the
 * other.
 */
#include "ui/RoomScreen.h"

#include "core/RoomScreenText.h"
#include "core/SongRecord.h"
#include "library/Library.h"
#include "session/PlaybackSession.h"
#include "web/RoomCode.h"

#include <QDateTime>
#include <QPixmap>

namespace {

// Read across a room: at 1080 lines a title is 54 px high.
int titlePixels(int screenHeight)
{
    // Below 480 lines the size stops shrinking and stays at 24 px.
    return qMax(24, screenHeight / 20);
}

// The object name is what the style sheet in the constructor selects by. Plain text keeps a song
// name with angle brackets from being read as markup.
QLabel *roomLabel(QWidget *parent, const QString &name)
{
    auto *label = new QLabel(parent);
    label->setObjectName(name);
    label->setWordWrap(true);
    label->setTextFormat(Qt::PlainText);
    return label;
}

} // namespace

RoomScreen::RoomScreen(PlaybackSession &session, Library &library, QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint), m_session(session), m_library(library)
{
    setObjectName(QStringLiteral("roomScreen"));
    setWindowTitle(QStringLiteral("Vanto播放器 电视"));
    setCursor(Qt::BlankCursor);
    QPalette black = palette();
    black.setColor(QPalette::Window, Qt::black);
    black.setColor(QPalette::WindowText, Qt::white);
    setPalette(black);
    setAutoFillBackground(true);

    m_videoArea = new QWidget(this);
    m_videoArea->setObjectName(QStringLiteral("roomVideo"));

    // Made after the video area, so it lies above it and hides the video while it is visible.
    m_idle = new QWidget(this);
    m_idle->setObjectName(QStringLiteral("roomIdle"));
    m_art = new QLabel(m_idle);
    m_art->setAlignment(Qt::AlignCenter);
    m_clock = roomLabel(m_idle, QStringLiteral("roomClock"));
    m_clock->setAlignment(Qt::AlignCenter);
    m_idleQueue = roomLabel(m_idle, QStringLiteral("roomQueue"));
    m_idleQueue->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    m_requestCode = roomLabel(m_idle, QStringLiteral("roomRequestCode"));
    m_requestCode->setAlignment(Qt::AlignCenter);
    m_requestCode->setFrameShape(QFrame::Box);
    m_requestAddress = roomLabel(m_idle, QStringLiteral("roomRequestAddress"));
    m_requestAddress->setAlignment(Qt::AlignRight | Qt::AlignTop);
    m_requestAddress->setWordWrap(true);

    // Over the video, on a dark band of their own so that they read on any picture.
    m_banner = roomLabel(this, QStringLiteral("roomBanner"));
    m_nextUp = roomLabel(this, QStringLiteral("roomNextUp"));
    m_nextUpCode = new QLabel(this);
    m_nextUpCode->setObjectName(QStringLiteral("roomNextUpCode"));
    // Hidden by hand, since child widgets otherwise appear together with their window.
    m_banner->hide();
    m_nextUp->hide();
    m_nextUpCode->hide();
    // White on black whatever the desk's skin says of labels.
    setStyleSheet(QStringLiteral("QLabel { color: white; background: transparent; }"
                                 "QLabel#roomBanner, QLabel#roomNextUp { background-color: rgba(0, 0, 0, 170);"
                                 " padding: 12px 24px; }"
                                 "QLabel#roomRequestCode { color: #9a9a9a; border: 2px solid #5a5a5a; }"));

    m_bannerTime.setSingleShot(true);
    m_bannerTime.setInterval(RoomScreenText::BannerMs);
    // The refit lets the next-up lines move up into the place the banner leaves.
    connect(&m_bannerTime, &QTimer::timeout, this, [this] {
        m_banner->hide();
        fitOverlays();
    });
    // Only minutes are shown, but a tick each second keeps the display at most about a second
    // behind.
    m_clockTick.setInterval(1000);
    connect(&m_clockTick, &QTimer::timeout, this, &RoomScreen::showTime);

    connect(&m_session, &PlaybackSession::started, this, &RoomScreen::showStartBanner);
    connect(&m_session, &PlaybackSession::progressed, this, &RoomScreen::showProgress);
    connect(&m_session, &PlaybackSession::queueChanged, this, &RoomScreen::showQueue);
    connect(&m_session, &PlaybackSession::modeChanged, this, &RoomScreen::showWhetherIdle);
    connect(&m_session, &PlaybackSession::playlistEnded, this, &RoomScreen::showWhetherIdle);
    // These three fill in the state as it stands now, because the signals only report later
    // changes. They come last, since they write to labels made above.
    setRequestAddress(QString());
    showQueue();
    showWhetherIdle();
}

void RoomScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The video area must have its new geometry before the stage is told to follow it.
    layOut();
    // The picture keeps filling the screen, wherever that is now.
    m_session.stage().follow(m_videoArea);
}

// Places everything by the window's size. At 1920×1080 the title is 54 px, the margin 27 and the
// art 432 high. The clock then starts at 459 and is 108 high, and the queue runs from 567 to 1053,
// one margin above the bottom edge.
void RoomScreen::layOut()
{
    const QRect whole = rect();
    const int title = titlePixels(height());
    m_videoArea->setGeometry(whole);
    m_idle->setGeometry(whole);

    QFont big = font();
    big.setPixelSize(title);
    QFont small = font();
    small.setPixelSize(title * 2 / 3);
    m_banner->setFont(big);
    m_nextUp->setFont(small);
    m_clock->setFont(big);
    m_idleQueue->setFont(small);
    m_requestCode->setFont(small);

    // Banner and next-up keep to the top third: the lyrics of a KTV video are below it.
    fitOverlays();

    // The idle screen: the art above, the time and the queue below it, the place for the
    // request code at the right.
    const int margin = title / 2;
    const int artHeight = height() * 2 / 5;
    const QPixmap art(QStringLiteral(":/pictures/image2.jpg"));
    m_art->setGeometry(0, margin, width() * 2 / 3, artHeight);
    // Scaled from the original picture each time, so repeated resizes do not wear it down.
    m_art->setPixmap(art.scaled(m_art->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
    m_clock->setGeometry(0, margin + artHeight, width() * 2 / 3, title * 2);
    m_idleQueue->setGeometry(margin * 2, margin + artHeight + title * 2, width() * 2 / 3 - margin * 2,
                             height() - artHeight - title * 2 - margin * 2);
    // A square bounded by both sides of the window: at 1920×1080 the smaller of 480 and 360, so
    // 360, placed at x 1506 and y 360.
    const int code = qMin(width() / 4, height() / 3);
    m_requestCode->setGeometry(width() - code - margin * 2, height() / 2 - code / 2, code, code);
    m_requestAddress->setFont(small);
    // Under the code, ending where it ends.
    const int addressWidth = width() / 2 - margin * 2;
    m_requestAddress->setGeometry(m_requestCode->geometry().right() - addressWidth, m_requestCode->geometry().bottom() + margin,
                                  addressWidth, title * 3);
    // The module size depends on the box just set, so the codes are drawn again for the same
    // address.
    setRequestAddress(m_requestUrl);
}

// Keeps the address for later layouts and draws both codes from it. The small code is not shown
// from here: showProgress() does that when the next song is due. An empty address hides it at
// once.
void RoomScreen::setRequestAddress(const QString &url)
{
    m_requestUrl = url;
    if (url.isEmpty()) {
        m_nextUpCode->setPixmap(QPixmap());
        m_nextUpCode->hide();
        m_requestCode->setPixmap(QPixmap());
        // A label holds either a picture or a text, so this line takes the place of the code.
        m_requestCode->setText(QStringLiteral("扫码点歌\n（尚未开启）"));
        m_requestAddress->clear();
        return;
    }
    // Whole modules only, as large as the place allows: a code scaled by a fraction
    // blurs its edges.
    const QImage one = roomCode(url, 1);
    // For example, a code 41 px wide at one pixel a module, in a box of 360, gets 352 / 41 = 8
    // pixels a module and comes out 328 px wide. At least one pixel is used when the box is still
    // too small.
    const int modulePixels = qMax(1, (m_requestCode->width() - 8) / one.width());
    m_requestCode->setPixmap(QPixmap::fromImage(roomCode(url, modulePixels)));
    // Small enough to stay within the top third with the next-up's lines.
    m_nextUpCode->setPixmap(QPixmap::fromImage(roomCode(url, qMax(1, height() / 8 / one.width()))));
    fitOverlays();
    m_requestAddress->setText(QStringLiteral("扫码点歌\n%1").arg(url));
}

// The banner is fitted first, because the next-up is placed below its bottom edge, and the small
// code last, because it takes its place from the next-up.
void RoomScreen::fitOverlays()
{
    const int margin = titlePixels(height()) / 2;
    const auto fit = [this](QLabel *overlay, int x, int y, int w) {
        // The width is fixed before adjustSize(), so that the wrapped text gives the height it
        // needs at that width. The maximum height ends the label at a third of the window: at 1080
        // lines the banner starts at 27 and may be 333 high, down to 360.
        overlay->setFixedWidth(w);
        overlay->setMaximumHeight(height() / 3 - y);
        overlay->adjustSize();
        overlay->move(x, y);
    };
    fit(m_banner, margin, margin, width() - 2 * margin);
    // The right half of the window, under the banner while that is visible and at the top margin
    // otherwise.
    fit(m_nextUp, width() / 2, m_banner->isVisible() ? m_banner->geometry().bottom() + margin : margin,
        width() / 2 - margin);
    // Left of what comes next, its top with the next-up's.
    m_nextUpCode->adjustSize();
    m_nextUpCode->move(m_nextUp->x() - m_nextUpCode->width() - margin, m_nextUp->y());
}

void RoomScreen::showStartBanner()
{
    const std::optional<SongRecord> &song = m_session.playingSong().record;
    m_nextUp->hide();
    // Without a record there is no name or singer to show, and a banner left from the song before
    // must not stay.
    if (!song) {
        m_banner->hide();
        return;
    }
    m_banner->setText(RoomScreenText::bannerText((*song)[SongRecord::Name], (*song)[SongRecord::Sing],
                                                 m_session.playingSong().requestedBy));
    // Shown before the fit, since fitOverlays() asks whether the banner is visible.
    m_banner->show();
    m_banner->raise();
    fitOverlays();
    // Starting a running timer begins its interval again, so a song that starts soon after another
    // still gets the banner's full time.
    m_bannerTime.start();
}

void RoomScreen::showProgress(int position)
{
    // Widened to 64 bits before the multiplication, which could overflow an int on a long medium.
    const qint64 ms = qint64(position) * 1000 / MediaDevice::UnitsPerSecond;
    const qint64 lengthMs = qint64(m_session.length()) * 1000 / MediaDevice::UnitsPerSecond;
    // Looked up only near the end: the progress ticks many times a second.
    const QStringList coming = RoomScreenText::nextUpDue(ms, lengthMs) ? comingSongs() : QStringList();
    const bool due = !coming.isEmpty();
    if (due) {
        const QString text = coming.join(QLatin1Char('\n'));
        // Text and layout are touched only when the lines changed or were hidden, not on every
        // tick.
        if (text != m_nextUp->text() || m_nextUp->isHidden()) {
            m_nextUp->setText(text);
            m_nextUp->show();
            m_nextUp->raise();
            fitOverlays();
        }
    }
    // Also takes the lines away when they are no longer due, as after a jump back or when nothing
    // is left to come.
    m_nextUp->setVisible(due);
    m_nextUpCode->setVisible(due && !m_requestUrl.isEmpty());
    m_nextUpCode->raise();
}

// Gives an empty list when there is neither a request nor a coming playlist entry, which
// showProgress() takes as nothing to show. Requests go before the playlist.
QStringList RoomScreen::comingSongs() const
{
    QStringList lines;
    const QList<QueuedSong> &queue = m_library.requestedSongs();
    // With nothing requested the playlist goes on: its next entry, by name.
    if (const int entry = queue.isEmpty() ? m_session.comingEntry() : -1; entry >= 0) {
        const QString name = m_library.playlistNames()->index(entry).data().toString();
        return {RoomScreenText::nextUpText(SongRules::songLine(name, QString()))};
    }
    // The first request plus up to FollowingShown more. The first gets the next-up wording and the
    // others their place in the queue, so the second line begins with 2.
    for (qsizetype i = 0; i < queue.size() && i <= RoomScreenText::FollowingShown; ++i) {
        const QString line = SongRules::songLine(queue[i].name, queue[i].singer);
        lines << (i == 0 ? RoomScreenText::nextUpText(line) : QStringLiteral("%1. %2").arg(i + 1).arg(line));
    }
    return lines;
}

void RoomScreen::showQueue()
{
    // The heading counts the whole queue while the list stops at five: with 8 requests it says 8
    // and shows 1 to 5.
    const QList<QueuedSong> &queue = m_library.requestedSongs();
    QStringList lines{queue.isEmpty() ? QStringLiteral("已点 0 首：点一首歌吧")
                                      : QStringLiteral("已点 %1 首").arg(queue.size())};
    for (qsizetype i = 0; i < queue.size() && i < 5; ++i)
        lines << QStringLiteral("%1. %2").arg(i + 1).arg(SongRules::songLine(queue[i].name, queue[i].singer));
    m_idleQueue->setText(lines.join(QLatin1Char('\n')));
    // Lines already on the screen are renewed at once, without waiting for the next progress
    // signal.
    if (m_nextUp->isVisible())
        showProgress(m_session.position());
}

void RoomScreen::showWhetherIdle()
{
    // Idle means that no medium is open, so one that is open but paused keeps its picture.
    const bool idle = !m_session.isOpen();
    m_idle->setVisible(idle);
    if (idle) {
        m_banner->hide();
        m_nextUp->hide();
        // The first tick comes a second after the start, so the time is set here to avoid an old
        // one showing until then.
        showTime();
        m_clockTick.start();
    } else {
        m_clockTick.stop();
    }
}

void RoomScreen::showTime()
{
    m_clock->setText(QDateTime::currentDateTime().toString(QStringLiteral("HH:mm")));
}
