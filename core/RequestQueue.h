#pragma once

#include "core/PlaylistAdvance.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

// The songs requested (点歌), in the order they are to be sung: the records of playlist
// entries. The song that plays is no longer in it. A record may be requested twice.
// Operations on a position outside the queue change nothing.
class RequestQueue {
public:
    RequestQueue() = default;
    explicit RequestQueue(QList<qint64> records) : m_records(std::move(records)) {}

    const QList<qint64> &records() const { return m_records; }
    bool isEmpty() const { return m_records.isEmpty(); }
    qsizetype size() const { return m_records.size(); }

    void request(qint64 record) { m_records.append(record); }
    void request(const QList<qint64> &records) { m_records.append(records); }
    // 优先: next after the song that plays.
    void prioritize(qsizetype position);
    void moveUp(qsizetype position);
    void moveDown(qsizetype position);
    void remove(qsizetype position);
    void clear() { m_records.clear(); }
    // The first request, taken off the queue; 0 when there is none.
    qint64 takeFirst();

private:
    void move(qsizetype from, qsizetype to);

    QList<qint64> m_records;
};

// What plays when a song ends or is skipped: the queue's first request, taken off it;
// a request whose record is no longer in the playlist is taken off too and counted in
// `dropped`. With no request left, the playlist's own next entry.
struct SongAfter {
    PlaylistStep step;
    bool requested = false; // from the queue
    int dropped = 0;        // requests of records gone
};

SongAfter songAfter(RequestQueue &queue, const std::function<int(qint64 record)> &playlistIndexOf,
                    qint32 playIndex, const QString &currentFile, const PlaylistPaths &paths, bool loop);
