#include "core/PlaylistAdvance.h"

PlaylistStep nextEntry(qint32 playIndex, const QString &currentFile, const QStringList &paths,
                       bool loop)
{
    const qint32 count = qint32(paths.size());
    PlaylistStep step{playIndex + 1, QString(), false};
    if (loop && count < step.playIndex + 1) {
        step.playIndex = 0;
        step.currentFile = currentFile;
    }
    if (step.playIndex < count)
        step.currentFile = paths.at(step.playIndex);
    step.start = !step.currentFile.isEmpty() && count > 0;
    return step;
}
