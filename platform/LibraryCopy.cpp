/*
 * Copies the songs of one named library to the end of another and reports the outcome as text and
 * as exit code 0 or 1.
 */
#include "platform/LibraryCopy.h"

#include "core/AppError.h"
#include "platform/LibraryAlias.h"
#include "platform/LibraryStore.h"

#include <QTextStream>

namespace LibraryCopy {

int run(const QString &from, const QString &to, QTextStream &out, QTextStream &err)
{
    try {
        LibraryStore source(LibraryAlias::named(from));
        LibraryStore target(LibraryAlias::named(to));
        // Both connect before any row is read, so a target that cannot be opened ends the run
        // early.
        source.connect();
        target.connect();
        const int added = target.appendCopies(source.loadAll());
        out << QStringLiteral("已把 %1 首歌曲从 %2 复制到 %3\n").arg(added).arg(source.describe(), target.describe());
        return 0;
    } catch (const AppError &error) {
        err << error.message() << '\n';
        return 1;
    }
}

} // namespace LibraryCopy
