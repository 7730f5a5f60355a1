#pragma once

#include <QString>

// The text the error box shows for a message: a full stop is added when the last
// character sorts after "." ("No MCI device open" gets one, "... (-1)" does not).
QString errorBoxText(const QString &message);
