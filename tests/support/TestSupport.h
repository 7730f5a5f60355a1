#pragma once

#include <QString>
#include <QStringList>

class QWidget;

// The program's four windows, created as start-up creates them and released again.
// Construct only after the XDG directories point at a test's own temporary folders.
class WindowsFixture {
public:
    WindowsFixture();
    ~WindowsFixture();
    WindowsFixture(const WindowsFixture &) = delete;
    WindowsFixture &operator=(const WindowsFixture &) = delete;
};

class ScriptedDialogs;

// The windows as the user meets them: created as start-up does, the main window shown
// and exposed, the dialogs scripted and the error box replaced by a recorder. All of
// it is put back when the fixture goes.
class ShownPlayer {
public:
    ShownPlayer();
    ~ShownPlayer();
    ShownPlayer(const ShownPlayer &) = delete;
    ShownPlayer &operator=(const ShownPlayer &) = delete;

    ScriptedDialogs &dialogs;
    // The texts the error box would have shown, in order.
    QStringList errors;

private:
    WindowsFixture m_windows;
};

// Text a widget shows: a button's or label's text, a check box's, or a skinned
// widget's caption.
QString shownCaption(const QWidget *widget);
