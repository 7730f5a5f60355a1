/*
 * Imports an old song book into the song library for the command line, returning 0 with a summary
 * on `out`, or 1 with the reason on `err` when an AppError stops it.
 */
#include "app/ImportCommand.h"

#include "core/AppError.h"
#include "core/PathMapping.h"
#include "desktop/RoomSettings.h"
#include "library/LibraryImport.h"
#include "library/LibraryStore.h"
#include "library/LibraryTable.h"

#include <QTextStream>

namespace ImportCommand {

int run(const LibraryImport::Options &options, QTextStream &out, QTextStream &err)
{
    try {
        LibraryStore store;
        LibraryTable table(store);
        table.open();
        // Copied because the media roots come from the room's settings, not from the command line.
        LibraryImport::Options withRoots = options;
        withRoots.roots = RoomSettings::load().mediaRoots;
        const ImportSummary summary = LibraryImport::run(table, withRoots);
        out << QStringLiteral("已把旧歌库 %1 导入歌曲库 %2\n").arg(options.file, store.describe())
            << summary.text() << '\n';
        // The hint is for an import without any --map rule; missing paths are counted before
        // first() is called on their list.
        if (options.mapping.rules().isEmpty() && summary.pathsMissing > 0) {
            const QString prefix = PathMapping::suggestedPrefix(summary.missingPaths.first());
            if (!prefix.isEmpty())
                out << QStringLiteral("提示：路径没有对应到本机，可用 --map '%1=本机目录' 再导入。\n").arg(prefix);
        }
        return 0;
    } catch (const AppError &error) {
        err << error.message() << '\n' << QStringLiteral("没有导入任何记录，歌曲库没有改变。\n");
        return 1;
    }
}

} // namespace ImportCommand
