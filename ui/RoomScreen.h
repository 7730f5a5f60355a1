#pragma once

#include <QLabel>
#include <QTimer>
#include <QWidget>

class Library;
class PlaybackSession;

// The room's TV: a borderless window full screen on the TV's screen. While a song plays
// it shows the video, with the song's name and singer for a few seconds at its start and
// what comes next near its end, both at the top, away from a KTV video's lyrics; while
// nothing plays, the room's idle screen: the title art, the time, the queue and the
// code phones scan to request songs (扫码点歌), with its address. The mouse
// pointer never shows on it. Everything it shows it reads from the session and the
// library; it drives nothing.
class RoomScreen : public QWidget {
    Q_OBJECT
public:
    RoomScreen(PlaybackSession &session, Library &library, QWidget *parent = nullptr);

    // Where the video goes: the whole window, under the texts.
    QWidget *videoArea() const { return m_videoArea; }

    // Read off by tests and by whoever looks at the TV.
    const QLabel *banner() const { return m_banner; }
    const QLabel *nextUp() const { return m_nextUp; }
    const QWidget *idlePage() const { return m_idle; }
    const QLabel *idleQueue() const { return m_idleQueue; }
    const QLabel *clock() const { return m_clock; }
    const QLabel *requestCode() const { return m_requestCode; }
    const QLabel *requestAddress() const { return m_requestAddress; }
    const QLabel *nextUpCode() const { return m_nextUpCode; }

    // The room's address for phones; empty while 扫码点歌 is off.
    void setRequestAddress(const QString &url);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void showStartBanner();
    void showProgress(int position);
    void showQueue();
    void showWhetherIdle();
    void showTime();
    // The next song's line and the requests after it, as the queue and playlist stand.
    QStringList comingSongs() const;
    void layOut();
    // The banner and next-up as large as their texts, in the top third.
    void fitOverlays();

    PlaybackSession &m_session;
    Library &m_library;
    QWidget *m_videoArea;
    QLabel *m_banner;
    QLabel *m_nextUp;
    QWidget *m_idle;
    QLabel *m_art;
    QLabel *m_clock;
    QLabel *m_idleQueue;
    QLabel *m_requestCode;    // the code phones scan, or what stands in for it
    QLabel *m_requestAddress; // the address as text, under the code
    QLabel *m_nextUpCode;     // the code again, small, beside what comes next
    QString m_requestUrl;
    QTimer m_bannerTime;
    QTimer m_clockTick;
};
