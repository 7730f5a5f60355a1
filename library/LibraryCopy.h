#pragma once

#include <QString>

class QTextStream;

// vanto --copy-library FROM TO: appends every song of one library to another, for
// moving an SQLite library onto a server that several players share. Songs keep their
// item numbers unless TO has them already. Runs without windows; says what it did on
// `out`, what went wrong on `err`; the process's exit code.
namespace LibraryCopy {

int run(const QString &from, const QString &to, QTextStream &out, QTextStream &err);

} // namespace LibraryCopy
