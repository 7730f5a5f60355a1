/*
 * Hands URLs to Qt's desktop services and names the current user.
 */
#include "platform/Desktop.h"

#include <QDesktopServices>

#include <unistd.h>

namespace Desktop {
bool openUrl(const QUrl &url)
{
    return QDesktopServices::openUrl(url);
}

QString userName()
{
    const QString user = qEnvironmentVariable("USER");
    // An empty USER counts as unset: uid 1000 then gives "1000".
    return user.isEmpty() ? QString::number(getuid()) : user;
}
} // namespace Desktop
