/*
 * Decides whether a drag or drop consists of local files alone; both entry points ask the same
 * helper, so what is welcomed while moving is what gets taken.
 */
#include "ui/Drops.h"

#include <QDragMoveEvent>
#include <QMimeData>
#include <QUrl>

namespace {
QStringList localFilesOf(const QMimeData *data)
{
    if (!data || !data->hasUrls())
        return {};
    QStringList files;
    for (const QUrl &url : data->urls()) {
        // Two files and one web address give an empty list.
        if (!url.isLocalFile())
            return {};
        files << url.toLocalFile();
    }
    return files;
}
} // namespace

QStringList takeDroppedFiles(QDropEvent *event)
{
    const QStringList files = localFilesOf(event->mimeData());
    if (!files.isEmpty())
        event->acceptProposedAction();
    return files;
}

void welcomeLocalFiles(QDragMoveEvent *event)
{
    if (!localFilesOf(event->mimeData()).isEmpty())
        event->acceptProposedAction();
}
