#pragma once

#include <QDateTime>
#include <QString>

// The maker's contact details shown on the main window.
namespace Contact {
inline const QString address = QStringLiteral("vanto@example.com");
inline const QString number = QStringLiteral("10086521");

// The link label's text and URL.
QString labelText();
QString mailUrl();
} // namespace Contact

// Status panel 3: contact details and the current local date and time.
QString clockText(const QDateTime &now);
