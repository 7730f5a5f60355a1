#pragma once

#include "desktop/RoomSettings.h"

#include <QObject>
#include <QPointer>

class Library;
class PlaybackSession;
class QScreen;
class RoomScreen;

// Puts the room's TV window on the TV's screen whenever there is one: at start, when a
// screen is plugged in or switched on, when the room chooses another. The video goes to
// the TV while the window is there and comes back to the main window, without a stop,
// when the screen goes away.
class RoomScreens : public QObject {
    Q_OBJECT
public:
    RoomScreens(PlaybackSession &session, Library &library, QObject *parent = nullptr);
    ~RoomScreens() override;

    // The room's [screen] choices: whether a second screen is its TV, and which.
    void setRoom(const RoomSettings &room);
    const RoomSettings &room() const { return m_room; }

    // The TV window, while it is shown; null otherwise.
    RoomScreen *tv() const;
    // The screen it is on; null while it is not shown.
    QScreen *tvScreen() const;
    // The room's address for phones, shown on the TV; empty while 扫码点歌 is off.
    void setRequestAddress(const QString &url);

signals:
    // The TV window was shown on a screen, or went.
    void tvShownChanged(bool shown);
    // The room's choices were set anew (the TV window may be where it was).
    void roomChanged();

private:
    // Shows, moves or hides the TV window for the screens there are now, `leaving` not
    // counted (a screen being removed).
    void place(const QScreen *leaving = nullptr);
    void showOn(QScreen *screen);
    void withdraw();

    PlaybackSession &m_session;
    Library &m_library;
    RoomSettings m_room;
    QPointer<RoomScreen> m_tv;
    QPointer<QScreen> m_screen;
    QString m_requestUrl;
};
