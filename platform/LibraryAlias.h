#pragma once

#include <QString>

// The database alias "player": the directory that holds the library.
// It is configured in vanto/databases.ini of the XDG config directory:
//   [player]
//   path=<directory>
// Without that file the alias names vanto/player/ in the XDG data directory,
// which is created on first use.
namespace LibraryAlias {

// The directory named by "player"; throws AppError when the alias file names none.
QString playerDirectory();

// Where the alias file is looked for.
QString aliasFile();

} // namespace LibraryAlias
