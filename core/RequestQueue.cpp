#include "core/RequestQueue.h"

void RequestQueue::prioritize(qsizetype position)
{
    move(position, 0);
}

void RequestQueue::moveUp(qsizetype position)
{
    move(position, position - 1);
}

void RequestQueue::moveDown(qsizetype position)
{
    move(position, position + 1);
}

void RequestQueue::move(qsizetype from, qsizetype to)
{
    if (from >= 0 && from < size() && to >= 0 && to < size())
        m_records.move(from, to);
}

void RequestQueue::remove(qsizetype position)
{
    if (position >= 0 && position < size())
        m_records.removeAt(position);
}

qint64 RequestQueue::takeFirst()
{
    return isEmpty() ? 0 : m_records.takeFirst();
}

SongAfter songAfter(RequestQueue &queue, const std::function<int(qint64 record)> &playlistIndexOf,
                    qint32 playIndex, const QString &currentFile, const PlaylistPaths &paths, bool loop)
{
    SongAfter after;
    while (!queue.isEmpty()) {
        const int index = playlistIndexOf(queue.takeFirst());
        if (index >= 0 && index < paths.count) {
            after.step = {index, paths.at(index), true};
            after.requested = true;
            return after;
        }
        ++after.dropped;
    }
    after.step = nextEntry(playIndex, currentFile, paths, loop);
    return after;
}
