/*
 * Connects the program to the desktop session: opens URLs, names the user, sets a session bus
 * address and brings a window forward. The bus address and the activation token are passed on
 * through environment variables.
 */
#include "desktop/Desktop.h"

#include <QDesktopServices>
#include <QFile>
#include <QWidget>

#include <unistd.h>

namespace Desktop {
bool openUrl(const QUrl &url)
{
    return QDesktopServices::openUrl(url);
}

QString userName()
{
    const QString user = qEnvironmentVariable("USER");
    return user.isEmpty() ? QString::number(getuid()) : user;
}

void keepSessionBusFromAutolaunching()
{
    // An address that is already set is kept.
    if (!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        return;
    QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (runtime.isEmpty())
        runtime = QStringLiteral("/run/user/%1").arg(getuid());
    // D-Bus addresses escape every byte outside this set as %XX.
    QByteArray address = "unix:path=";
    // The path is escaped byte by byte: a space becomes %20, and a newline keeps its leading zero
    // as %0a.
    for (const char byte : QFile::encodeName(runtime + QStringLiteral("/bus"))) {
        if (QByteArrayView("-_/.\\*").contains(byte) || (byte >= '0' && byte <= '9')
            || (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z'))
            address += byte;
        else
            address += '%' + QByteArray::number(uchar(byte), 16).rightJustified(2, '0');
    }
    qputenv("DBUS_SESSION_BUS_ADDRESS", address);
}

void activate(QWidget &window, const QString &activationToken)
{
    // Qt's Wayland shell takes the token from here when the window asks to be activated.
    if (!activationToken.isEmpty())
        qputenv("XDG_ACTIVATION_TOKEN", activationToken.toLatin1());
    // Clears only the minimized flag, so a maximized window comes back maximized.
    window.setWindowState((window.windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    window.show();
    window.raise();
    window.activateWindow();
    // Removed even when no token was given, so that no later activation or child process picks up
    // an old one.
    qunsetenv("XDG_ACTIVATION_TOKEN");
}
} // namespace Desktop
