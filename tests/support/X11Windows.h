#pragma once

#include <QString>

// Whether process `pid` has a mapped window titled exactly `title` (letter case
// ignored) on the display. Asks xdotool, which goes by the window's _NET_WM_PID, so
// the windows of other tests on a shared display never count.
bool hasMappedWindow(qint64 pid, const QString &title);
