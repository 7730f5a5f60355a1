#pragma once

#include "core/PlaylistAdvance.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

// The songs requested (点歌), in the order they are to be sung: the records of playlist
// entries, each with the key it is to be sung in (semitones from the song's own; 0 for
// most) and the name of who asked, when one came with it (a phone's nickname). The
// song that plays is no longer in it. A record may be requested twice.
// Operations on a position outside the queue change nothing.
class RequestQueue {
public:
    struct Request {
        qint64 record = 0;
        int key = 0;
        QString by;
        bool operator==(const Request &) const = default;
    };

    RequestQueue() = default;
    explicit RequestQueue(const QList<qint64> &records);
    explicit RequestQueue(QList<Request> requests) : m_requests(std::move(requests)) {}

    const QList<Request> &requests() const { return m_requests; }
    QList<qint64> records() const;
    bool isEmpty() const { return m_requests.isEmpty(); }
    qsizetype size() const { return m_requests.size(); }

    void request(qint64 record, int key = 0, const QString &by = QString()) { m_requests.append({record, key, by}); }
    void request(const QList<qint64> &records);
    // 优先: next after the song that plays.
    void prioritize(qsizetype position);
    void moveUp(qsizetype position);
    void moveDown(qsizetype position);
    void remove(qsizetype position);
    void clear() { m_requests.clear(); }
    // The first request, taken off the queue; record 0 when there is none.
    Request takeFirst();

private:
    void move(qsizetype from, qsizetype to);

    QList<Request> m_requests;
};

// What plays when a song ends or is skipped: the queue's first request, taken off it;
// a request whose record is no longer in the playlist is taken off too and counted in
// `dropped`. With no request left, the playlist's own next entry.
struct SongAfter {
    PlaylistStep step;
    bool requested = false; // from the queue
    int key = 0;            // the request's key
    QString by;             // and who asked
    int dropped = 0;        // requests of records gone
};

SongAfter songAfter(RequestQueue &queue, const std::function<int(qint64 record)> &playlistIndexOf,
                    qint32 playIndex, const QString &currentFile, const PlaylistPaths &paths, bool loop);
