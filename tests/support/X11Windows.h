#pragma once

#include <QString>

// Whether process `pid` has a mapped window titled exactly `title` (letter case
// ignored) on the display. Asks xdotool, which goes by the window's _NET_WM_PID, so
// the windows of other tests on a shared display never count. A search that meets a
// window going away while it looks fails; callers poll.
bool hasMappedWindow(qint64 pid, const QString &title);

// Polls hasMappedWindow until it holds or `timeoutMs` of real time have passed.
bool waitForMappedWindow(qint64 pid, const QString &title, int timeoutMs);

// Gives the keyboard to process `pid`'s mapped window titled `title` and presses `key`
// there (xdotool's key names, e.g. "Return"), again until no such window is mapped or
// `timeoutMs` have passed; true when it went.
bool pressKeyUntilGone(qint64 pid, const QString &title, const QString &key, int timeoutMs);
