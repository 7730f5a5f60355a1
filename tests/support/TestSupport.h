#pragma once

#include <QString>
#include <QStringList>
#include <QWidget>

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

// Ends the test run at once, naming what was looked for: a control renamed or gone
// must not turn the checks on it into checks on nothing.
[[noreturn]] void missingPart(const QObject *owner, const QString &name, const char *type);

// The widget called `name` (its object name in the form) of `window` itself; the
// windows a window owns have controls of the same names, and they are not its own.
template <class T>
T *control(QWidget *window, const QString &name)
{
    for (T *found : window->findChildren<T *>(name))
        if (found->window() == window)
            return found;
    missingPart(window, name, T::staticMetaObject.className());
}

// A part `owner` holds by `name` that is no widget of its form: a window's timers and
// its media device.
template <class T>
T *part(QObject *owner, const QString &name)
{
    if (T *found = owner->findChild<T *>(name, Qt::FindDirectChildrenOnly))
        return found;
    missingPart(owner, name, T::staticMetaObject.className());
}

// A left click in the middle of `window`'s control `name`, as the user gives it.
void click(QWidget *window, const QString &name);

class Library;
// Stores a song as the song manager's save does (numbered, named after its number);
// the singer and language only when given.
void storeSong(Library &library, const QString &path, const QString &singer = {},
               const QString &language = {});
