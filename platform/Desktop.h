#pragma once

#include <QString>
#include <QUrl>

namespace Desktop {
// The desktop's handler for a URL ("mailto:" opens the mail program).
bool openUrl(const QUrl &url);
// Who runs the program: $USER, else the numeric user id.
QString userName();
}
