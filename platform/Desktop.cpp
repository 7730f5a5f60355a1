#include "platform/Desktop.h"

#include <QDesktopServices>

namespace Desktop {
bool openUrl(const QUrl &url)
{
    return QDesktopServices::openUrl(url);
}
} // namespace Desktop
