#pragma once

#include "core/RateLimit.h"
#include "library/BackgroundJobs.h"
#include "web/HttpServerAdapter.h"

#include <QElapsedTimer>
#include <QJsonObject>

class Library;
class PlaybackSession;

// The API phones use under the room's address (README, 扫码点歌): search, the queue,
// requests and the room's controls. Every change goes through the playback session and
// the library, so every rule of the queue holds for a phone's request. Whatever a
// client sends, it is answered with a status and changes nothing it may not: bodies
// are bounded, fields checked, names cleaned, each client's rate limited.
class RoomApi {
public:
    static constexpr qsizetype MaxBody = 4 * 1024;
    static constexpr int DefaultResults = 50;
    static constexpr int MaxResults = 200;

    RoomApi(Library &library, PlaybackSession &session);

    // `path`: what follows the room's address ("api/queue").
    // An answer now, or none when it is given later through the request's answerLater.
    std::optional<HttpReply> handle(const HttpRequest &request, QStringView path);
    // The queue as GET api/queue answers it.
    QJsonObject queueState() const;
    // How the room plays: paused, the key, the volume, 原唱 or 伴唱.
    QJsonObject roomState() const;
    // The queue or what plays changed: its version moves on.
    void changed() { ++m_version; }
    qint64 version() const { return m_version; }

private:
    std::optional<HttpReply> search(const HttpRequest &request);
    HttpReply addRequest(const HttpRequest &request);
    HttpReply removeRequest(const HttpRequest &request, QStringView position);
    HttpReply control(const HttpRequest &request);
    QJsonObject songOf(qint64 record, const QString &by) const;

    Library &m_library;
    PlaybackSession &m_session;
    RateLimit m_searches{30, 10000};
    RateLimit m_requests{10, 10000};
    QElapsedTimer m_clock;
    qint64 m_version = 1;
    // Where the searches' answers come back to; gone with the API, and their answers then.
    QObject m_context;
    // Last, so that it is the first to go: the searches still running are waited for.
    BackgroundJobs m_searchers;
};
