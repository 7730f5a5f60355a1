#pragma once

#include <QFileDevice>
#include <QString>

// The text the error box shows for a message: a full stop is added when the last
// character sorts after "." ("No MCI device open" gets one, "... (-1)" does not).
QString errorBoxText(const QString &message);

// Why a file could not be written, for the user: what the failure means when that is
// plain to name (a full disk), then the system's own words.
QString fileWriteReason(QFileDevice::FileError error, const QString &systemText);
