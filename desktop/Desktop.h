#pragma once

#include <QString>
#include <QUrl>

class QWidget;

namespace Desktop {
// The desktop's handler for a URL ("mailto:" opens the mail program).
bool openUrl(const QUrl &url);
// Who runs the program: $USER, else the numeric user id.
QString userName();
// Points a session without a bus address at the user's runtime socket, where a session
// bus would be. Without an address D-Bus "autolaunches" one, forking this
// multi-threaded process from whatever thread asks first (the accessibility bridge
// does); a child forked while another thread holds a lock can hang for good. Call
// before the application object exists.
void keepSessionBusFromAutolaunching();
// Lets the desktop raise a window for a request that came with an activation token
// (Wayland's xdg-activation; the token comes from the launcher of the copy that asked).
void activate(QWidget &window, const QString &activationToken);
}
