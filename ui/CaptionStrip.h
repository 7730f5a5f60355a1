#pragma once

#include <QWidget>

class QLabel;
class QToolButton;

// 点歌 and 已点 (where to find a song, and the queue, with the side panel slid in),
// 房间 (the room's settings), 原唱/伴唱, 降调, the key shown, 升调: a small strip in the
// video panel's caption band, where it covers none of the window's other controls.
class CaptionStrip : public QWidget {
    Q_OBJECT
public:
    explicit CaptionStrip(QWidget *parent = nullptr);

    void showKey(int semitones);
    // Whether the song that plays has a vocal to switch, and what the control switches.
    void showVocal(bool switchable, const QString &what);
    // "原唱" or "伴唱" while it is known which of them is heard; empty when it is not.
    void showSinging(const QString &heard);

signals:
    void findAsked();
    void queueAsked();
    void roomAsked();
    void vocalAsked();
    void downAsked();
    void upAsked();

private:
    QToolButton *m_find;
    QToolButton *m_queue;
    QToolButton *m_room;
    QToolButton *m_vocal;
    QToolButton *m_down;
    QLabel *m_key;
    QToolButton *m_up;
};
