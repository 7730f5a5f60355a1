#pragma once

#include <QKeySequence>
#include <QList>
#include <QObject>

#include <functional>

class QWidget;

// The player's keys in its windows (the main window and the full-screen view): a key
// and what it does, each through the same handler as its button. None fires while a
// text field has the keyboard; a focused slider keeps its arrow and page keys, and a
// focused list its arrows, Home, End and Enter.
class PlayerKeys : public QObject {
public:
    // `inOurWindow` tells the windows whose keys these are.
    explicit PlayerKeys(std::function<bool(const QWidget *window)> inOurWindow, QObject *parent = nullptr);

    void add(const QKeySequence &keys, const std::function<void()> &action);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    std::function<bool(const QWidget *window)> m_inOurWindow;
    QList<QPair<QKeySequence, std::function<void()>>> m_keys;
};
