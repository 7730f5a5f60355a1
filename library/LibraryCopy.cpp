/*
 * Loads one library's songs into memory, rewrites their paths, appends them to the other in one
 * call and reports how many were added and which were renumbered.
 */
#include "library/LibraryCopy.h"

#include "core/AppError.h"
#include "desktop/RoomSettings.h"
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
        // Files under this room's media roots go in the roots' form, for every room.
        const MediaRoots roots = RoomSettings::load().mediaRoots;
        // Reading everything before the first append means a failed read adds no songs to the
        // target.
        QList<SongRecord> records = source.loadAll();
        for (SongRecord &record : records)
            record[SongRecord::Path] = roots.libraryForm(record[SongRecord::Path]);
        const LibraryStore::CopyReport report = target.appendCopies(records);
        // Both descriptions go into one arg() call, so a "%3" within the source's text is not
        // taken for a placeholder.
        out << QStringLiteral("已把 %1 首歌曲从 %2 复制到 %3\n").arg(report.added).arg(source.describe(), target.describe());
        if (!report.renumbered.isEmpty())
            out << QStringLiteral("其中 %1 首的编号已被占用或没有编号，换了新编号（歌名等不变）：\n").arg(report.renumbered.size());
        for (const LibraryStore::Renumbered &song : report.renumbered)
            out << QStringLiteral("  %1 → %2  %3\n")
                       .arg(song.from.isEmpty() ? QStringLiteral("（无）") : song.from, song.to, song.name);
        return 0;
    } catch (const AppError &error) {
        // Other exception types pass through to the caller.
        err << error.message() << '\n';
        return 1;
    }
}

} // namespace LibraryCopy
