/*
 * Works out what plays after playIndex ends; past the last entry without loop, or with an empty
 * playlist, the step says stop.
 */
#include "core/PlaylistAdvance.h"

PlaylistPaths PlaylistPaths::of(const QStringList &paths)
{
    return {qint32(paths.size()), [paths](qint32 index) { return paths.at(index); }};
}

PlaylistStep nextEntry(qint32 playIndex, const QString &currentFile, const PlaylistPaths &paths, bool loop)
{
    const qint32 count = paths.count;
    PlaylistStep step{playIndex + 1, QString(), false};
    // Wraps when the next index passes the end: count 3 and playIndex 2 give 3, and 3 < 4, so 0.
    if (loop && count < step.playIndex + 1) {
        step.playIndex = 0;
        step.currentFile = currentFile;
    }
    if (step.playIndex < count)
        step.currentFile = paths.at(step.playIndex);
    step.start = !step.currentFile.isEmpty() && count > 0;
    return step;
}
