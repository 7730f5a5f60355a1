#pragma once

#include <QString>

// The application's own title, derived from the executable's file name: the name up
// to its first dot, every character after the first in lower case ("Vanto.bin" gives
// "Vanto", "VANTO2" gives "Vanto2"). Copies started from differently named
// executables therefore carry different titles.
QString applicationTitleFor(const QString &executableFileName);
