/*
 * Decides which screen carries the TV window and moves the video there and back. New settings and
 * screen changes all end in place(), which calls showOn() or withdraw(). Both return early when
 * there is nothing to change, so place() can run at any time. A set m_screen means that the TV is
 * in use; the window is made at first need and only hidden between uses.
 */
#include "ui/RoomScreens.h"

#include "core/TvScreen.h"
#include "session/PlaybackSession.h"
#include "ui/RoomScreen.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWindow>

RoomScreens::RoomScreens(PlaybackSession &session, Library &library, QObject *parent)
    : QObject(parent), m_session(session), m_library(library)
{
    auto *app = qGuiApp;
    connect(app, &QGuiApplication::screenAdded, this, [this] { place(); });
    // The screen is handed on so that it is left out even if the list still holds it.
    connect(app, &QGuiApplication::screenRemoved, this, [this](QScreen *screen) { place(screen); });
    connect(app, &QGuiApplication::primaryScreenChanged, this, [this] { place(); });
}

RoomScreens::~RoomScreens()
{
    // The video back in the main window before its window goes.
    withdraw();
    // Made without a parent, so it is deleted here.
    delete m_tv;
}

void RoomScreens::setRoom(const RoomSettings &room)
{
    m_room = room;
    place();
    emit roomChanged();
}

RoomScreen *RoomScreens::tv() const
{
    return m_screen ? m_tv.data() : nullptr;
}

QScreen *RoomScreens::tvScreen() const
{
    return m_screen;
}

void RoomScreens::place(const QScreen *leaving)
{
    QList<QScreen *> screens = QGuiApplication::screens();
    screens.removeAll(leaving);
    QList<ScreenName> names;
    // Names keep the order of the screens, so the index found in one list fits the other.
    for (const QScreen *screen : screens)
        names.append({screen->name(), screen == QGuiApplication::primaryScreen()});
    const std::optional<qsizetype> tv = m_room.tvWindow ? tvScreenOf(names, m_room.tvScreen) : std::nullopt;
    if (tv)
        showOn(screens[*tv]);
    else
        withdraw();
}

void RoomScreens::setRequestAddress(const QString &url)
{
    m_requestUrl = url;
    if (m_tv)
        m_tv->setRequestAddress(url);
}

void RoomScreens::showOn(QScreen *screen)
{
    if (m_screen == screen && m_tv && m_tv->isVisible())
        return;
    // Read before m_screen changes: a move from one screen to another sends no tvShownChanged.
    const bool wasShown = m_screen != nullptr;
    if (!m_tv) {
        m_tv = new RoomScreen(m_session, m_library);
        // The address may have been set before there was a window.
        m_tv->setRequestAddress(m_requestUrl);
    }
    m_screen = screen;
    // A window moved to another screen leaves full screen first, or it keeps the old size.
    m_tv->hide();
    m_tv->setScreen(screen);
    m_tv->setGeometry(screen->geometry());
    m_tv->showFullScreen();
    m_session.stage().show({m_tv->videoArea(), [this] { return m_tv->videoArea()->rect(); }, {}});
    if (!wasShown)
        emit tvShownChanged(true);
}

void RoomScreens::withdraw()
{
    if (!m_screen)
        return;
    // Cleared before the signal below, so its receivers already get null from tv() and tvScreen().
    m_screen = nullptr;
    // The video comes back first, so it is never left on a window that goes.
    if (m_tv) {
        m_session.stage().withdraw(m_tv->videoArea());
        m_tv->hide();
    }
    emit tvShownChanged(false);
}
