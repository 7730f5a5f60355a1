#pragma once

#include <QUrl>

// The desktop's handler for a URL ("mailto:" opens the mail program).
namespace Desktop {
bool openUrl(const QUrl &url);
}
