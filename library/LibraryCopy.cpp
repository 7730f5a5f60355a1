#include "library/LibraryCopy.h"

#include "core/AppError.h"
#include "library/LibraryAlias.h"
#include "library/LibraryStore.h"

#include <QTextStream>

namespace LibraryCopy {

int run(const QString &from, const QString &to, QTextStream &out, QTextStream &err)
{
    try {
        LibraryStore source(LibraryAlias::named(from));
        LibraryStore target(LibraryAlias::named(to));
        source.connect();
        target.connect();
        const LibraryStore::CopyReport report = target.appendCopies(source.loadAll());
        out << QStringLiteral("已把 %1 首歌曲从 %2 复制到 %3\n").arg(report.added).arg(source.describe(), target.describe());
        if (!report.renumbered.isEmpty())
            out << QStringLiteral("其中 %1 首的编号已被占用或没有编号，换了新编号（歌名等不变）：\n").arg(report.renumbered.size());
        for (const LibraryStore::Renumbered &song : report.renumbered)
            out << QStringLiteral("  %1 → %2  %3\n")
                       .arg(song.from.isEmpty() ? QStringLiteral("（无）") : song.from, song.to, song.name);
        return 0;
    } catch (const AppError &error) {
        err << error.message() << '\n';
        return 1;
    }
}

} // namespace LibraryCopy
