/*
 * Holds the ordered requests and picks the next song from them. The moves share one bounds check.
 * songAfter consumes requests from the front until one resolves to a playlist index, and hands
 * over to nextEntry when the queue runs out.
 */
#include "core/RequestQueue.h"

RequestQueue::RequestQueue(const QList<qint64> &records)
{
    request(records);
}

QList<qint64> RequestQueue::records() const
{
    QList<qint64> records;
    records.reserve(m_requests.size());
    for (const Request &request : m_requests)
        records.append(request.record);
    return records;
}

void RequestQueue::request(const QList<qint64> &records)
{
    for (const qint64 record : records)
        request(record);
}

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
    // Both ends are checked because QList::move needs valid indexes: moveUp(0) asks for -1 and
    // moveDown on the last entry asks for size(), and both are ignored.
    if (from >= 0 && from < size() && to >= 0 && to < size())
        m_requests.move(from, to);
}

void RequestQueue::remove(qsizetype position)
{
    if (position >= 0 && position < size())
        m_requests.removeAt(position);
}

RequestQueue::Request RequestQueue::takeFirst()
{
    return isEmpty() ? Request() : m_requests.takeFirst();
}

SongAfter songAfter(RequestQueue &queue, const std::function<int(qint64 record)> &playlistIndexOf,
                    qint32 playIndex, const QString &currentFile, const PlaylistPaths &paths, bool loop)
{
    SongAfter after;
    while (!queue.isEmpty()) {
        const RequestQueue::Request first = queue.takeFirst();
        const int index = playlistIndexOf(first.record);
        // A request that resolves outside the playlist is already off the queue here, so the loop
        // goes on to the next one.
        if (index >= 0 && index < paths.count) {
            after.step = {index, paths.at(index), true};
            after.requested = true;
            after.key = first.key;
            after.by = first.by;
            return after;
        }
        ++after.dropped;
    }
    after.step = nextEntry(playIndex, currentFile, paths, loop);
    return after;
}
