#pragma once

#include <QWidget>

class QLabel;
class QToolButton;

// 降调, the key shown, 升调: a small strip in the video panel's caption band, where it
// covers none of the window's other controls.
class KeyControl : public QWidget {
    Q_OBJECT
public:
    explicit KeyControl(QWidget *parent = nullptr);

    void showKey(int semitones);

signals:
    void downAsked();
    void upAsked();

private:
    QToolButton *m_down;
    QLabel *m_key;
    QToolButton *m_up;
};
