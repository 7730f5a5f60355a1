#pragma once

#include <QString>

// A name given with a request from outside (a phone's nickname), as it is kept and
// shown: control and format characters taken out, spaces at the ends dropped, at most
// MaxLength characters (a surrogate pair is never split).
namespace RequestName {
inline constexpr qsizetype MaxLength = 20;
QString cleaned(const QString &name);
} // namespace RequestName
