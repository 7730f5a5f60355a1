#pragma once

#include <QString>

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

// Text a widget shows: a button's or label's text, a check box's, or a skinned
// widget's caption.
QString shownCaption(const QWidget *widget);
