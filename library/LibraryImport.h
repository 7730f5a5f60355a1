#pragma once

#include "core/ImportSummary.h"
#include "core/MediaRoots.h"
#include "core/PathMapping.h"

#include <QString>
#include <QStringList>

#include <functional>

class LibraryTable;

// Brings an old Paradox song book (play.DB) into the library: every record with its
// item number and its text as it was stored, its path mapped to where the file is now.
// The whole import is one transaction: a table that cannot be read as far as it goes
// leaves the library as it was.
namespace LibraryImport {

enum class Mode { Append, Replace };

struct Options {
    QString file;
    QString codePage; // empty: GB18030
    PathMapping mapping;
    // A mapped path under one of this room's media roots is stored in the root's form.
    MediaRoots roots;
    Mode mode = Mode::Append;
};

// What the import dialog shows before anything is imported.
struct Preview {
    int records = 0;
    int headerCodePage = 0;
    QString firstPath; // the first record's path, decoded in the chosen code page
    QStringList fields;
};
// Throws AppError for a file that cannot be imported.
Preview preview(const QString &file, const QString &codePage);

// Called every few hundred records with the count imported so far and the table's;
// false cancels. A cancel keeps the whole records imported until then, except when the
// library was to be replaced: then it stays as it was.
using Progress = std::function<bool(int done, int total)>;

// Imports into `table` (open). Throws AppError when nothing could be imported.
ImportSummary run(LibraryTable &table, const Options &options, const Progress &progress = {});

} // namespace LibraryImport
