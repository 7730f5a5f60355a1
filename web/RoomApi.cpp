/*
 * Turns a phone's request into calls on the library and the playback session, and their state into
 * JSON. handle() picks the method by path and verb; a request, a removal or a control answers with
 * the queue as it stands afterwards, so the phone need not ask again. A search alone leaves the
 * calling thread: it takes copies of what it needs, ranks on m_searchers, and posts its reply back
 * through m_context. The version in the queue's state moves only when changed() is called, not by
 * the methods here.
 */
#include "web/RoomApi.h"

#include "core/AppError.h"
#include "core/RequestName.h"
#include "core/SongRecord.h"
#include "library/Library.h"
#include "session/PlaybackSession.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>

namespace {

// The level runs from 0 to 255. From 0, fifteen steps up give 240, and the sixteenth is cut from
// 256 to 255.
constexpr int VolumeStep = 16;

HttpReply json(const QJsonObject &object, int status = 200)
{
    return {status, "application/json; charset=utf-8", QJsonDocument(object).toJson(QJsonDocument::Compact)};
}

HttpReply failure(int status, const QString &why)
{
    return json({{QStringLiteral("error"), why}}, status);
}

QString titleOf(QStringView name)
{
    return SongRules::namePartsOf(name).title.toString();
}

// The body as a JSON object; nothing when it is not one.
std::optional<QJsonObject> objectOf(const QByteArray &body)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    return document.object();
}

// What a search finds, as the API gives it: at most `limit`, best first.
QJsonArray resultsOf(const std::shared_ptr<const SongSearch> &index, const SongSearch::TimesSung &sung,
                     const SongRows &playlist, const QString &query, int limit)
{
    // Runs on a worker, so it reads its arguments and nothing of RoomApi. Without an index the
    // result is an empty list, not an error.
    QJsonArray results;
    if (!index)
        return results;
    for (const int entry : index->find(query, nullptr, &sung)) {
        // Tested before an entry is added, so entries skipped below do not count towards the
        // limit.
        if (results.size() == limit)
            break;
        if (entry >= playlist.size())
            continue; // an index of a playlist that just changed
        const QString name = playlist.name(entry); // the parts are views into it
        const SongRules::NameParts parts = SongRules::namePartsOf(name);
        // The id goes out as a string, since a JavaScript number is exact only up to 2^53 and a
        // row id has 64 bits. addRequest() takes it back in that form.
        results.append(QJsonObject{{QStringLiteral("id"), QString::number(playlist.rowId(entry))},
                                   {QStringLiteral("no"), parts.number.toString()},
                                   {QStringLiteral("title"), parts.title.toString()},
                                   {QStringLiteral("singer"), SongRules::knownSinger(index->singerOf(entry))},
                                   {QStringLiteral("language"), index->languageAt(entry)}});
    }
    return results;
}

} // namespace

RoomApi::RoomApi(Library &library, PlaybackSession &session) : m_library(library), m_session(session)
{
    // Both rate limits are given this clock's milliseconds; elapsed() on a timer that was not
    // started is undefined.
    m_clock.start();
}

std::optional<HttpReply> RoomApi::handle(const HttpRequest &request, QStringView path)
{
    // Comes before the path is looked at, so it bounds the body for every call, and before any
    // JSON is parsed: 4096 bytes pass, 4097 get a 413.
    if (request.body.size() > MaxBody)
        return failure(413, QStringLiteral("请求太大"));
    using Method = HttpRequest::Method;
    try {
        if (path == u"api/search" && request.method == Method::Get)
            return search(request);
        if (path == u"api/queue" && request.method == Method::Get)
            return json(queueState());
        if (path == u"api/queue" && request.method == Method::Post)
            return addRequest(request);
        // 10 is the length of "api/queue/", so "api/queue/2" leaves "2". An empty rest is no
        // number, and removeRequest() answers it with 404.
        if (path.startsWith(u"api/queue/") && request.method == Method::Delete)
            return removeRequest(request, path.mid(10));
        if (path == u"api/control" && request.method == Method::Post)
            return control(request);
    } catch (const AppError &error) {
        // The library could not store it: the phone is told, the room goes on.
        return failure(503, error.message());
    }
    // A known path asked with another method ends here as well, as a 404.
    return HttpReply{404, {}, {}};
}

// Gives a reply at once only when it refuses; an accepted search returns nothing, and its results
// go through answerLater.
std::optional<HttpReply> RoomApi::search(const HttpRequest &request)
{
    // Asked before the parameters are read, so a search with a bad limit goes through the rate
    // limit too.
    if (!m_searches.allow(request.client, m_clock.elapsed()))
        return failure(429, QStringLiteral("搜索太频繁，请稍候"));
    int limit = DefaultResults;
    if (request.query.hasQueryItem(QStringLiteral("limit"))) {
        bool ok = false;
        limit = request.query.queryItemValue(QStringLiteral("limit")).toInt(&ok);
        // A limit out of range is refused, not cut to fit: 200 passes, while 0, 201 and "abc" get
        // a 400.
        if (!ok || limit < 1 || limit > MaxResults)
            return failure(400, QStringLiteral("limit 应为 1 到 %1").arg(MaxResults));
    }
    QString query = request.query.queryItemValue(QStringLiteral("q"), QUrl::FullyDecoded);
    const QString language = request.query.queryItemValue(QStringLiteral("lang"), QUrl::FullyDecoded).trimmed();
    // The language joins the query as one more term, its first word only: "abc" with the language
    // "国语 x" is searched as "abc 语:国语". It was trimmed above, so the first word is never empty.
    if (!language.isEmpty())
        query += QStringLiteral(" 语:") + language.split(QLatin1Char(' ')).first();
    // Ranked on a worker, over the index and the playlist as they are now: a search that
    // matches the whole library takes longer than a turn of the window's loop may.
    const SongIndex &songs = m_library.songIndex();
    // The job captures values, not `this` or the library, which the calling thread may change
    // meanwhile. The shared pointer keeps this index alive even if the library moves on to a new
    // one.
    m_searchers.start([index = songs.index(), sung = songs.timesSung(), playlist = m_library.playlistRows(), query,
                       limit, answer = request.answerLater, context = QPointer<QObject>(&m_context)] {
        const HttpReply reply = json({{QStringLiteral("results"), resultsOf(index, sung, playlist, query, limit)}});
        // A socket may be used only on its own thread, so the reply is queued to the thread
        // m_context lives on instead of being written by the worker.
        QMetaObject::invokeMethod(context, [answer, reply] { answer(reply); }, Qt::QueuedConnection);
    });
    return std::nullopt;
}

QJsonObject RoomApi::songOf(qint64 record, const QString &by) const
{
    // Negative when the playlist does not hold the record. The name and the singer are then left
    // empty rather than looked up with a bad index, and the id is still given.
    const int entry = m_library.playlistIndexOf(record);
    const QString name = entry >= 0 ? m_library.playlistRows().name(entry) : QString();
    const std::shared_ptr<const SongSearch> index = m_library.songIndex().index();
    return {{QStringLiteral("id"), QString::number(record)},
            {QStringLiteral("title"), titleOf(name)},
            {QStringLiteral("singer"), index && entry >= 0 ? SongRules::knownSinger(index->singerOf(entry)) : QString()},
            {QStringLiteral("by"), by}};
}

QJsonObject RoomApi::queueState() const
{
    QJsonArray queue;
    const QList<QueuedSong> &songs = m_library.requestedSongs();
    for (qsizetype i = 0; i < songs.size(); ++i) {
        const QueuedSong &song = songs.at(i);
        // "pos" is the index a DELETE of api/queue/N takes. It holds only for this state of the
        // queue: once song 0 is removed, the one at 1 becomes 0.
        queue.append(QJsonObject{{QStringLiteral("pos"), int(i)},
                                 {QStringLiteral("id"), QString::number(song.rowId)},
                                 {QStringLiteral("title"), song.stored ? titleOf(song.name) : QString()},
                                 {QStringLiteral("singer"), song.stored ? SongRules::knownSinger(song.singer) : QString()},
                                 {QStringLiteral("by"), song.by}});
    }
    // Null tells a phone that nothing plays. Something playing without a record is an object
    // instead, with an empty title but with its position and length.
    QJsonValue playing = QJsonValue::Null;
    if (!m_session.nothingPlays()) {
        QJsonObject song = m_session.playingRecord() ? songOf(m_session.playingRecord(), m_session.playingSong().requestedBy)
                                                     : QJsonObject{{QStringLiteral("title"), QString()}};
        song.insert(QStringLiteral("position"), m_session.position() / MediaDevice::UnitsPerSecond);
        song.insert(QStringLiteral("length"), m_session.length() / MediaDevice::UnitsPerSecond);
        song.insert(QStringLiteral("paused"), m_session.mode() == MediaDevice::Mode::Paused);
        playing = song;
    }
    return {{QStringLiteral("version"), m_version}, {QStringLiteral("playing"), playing},
            {QStringLiteral("queue"), queue}, {QStringLiteral("state"), roomState()}};
}

QJsonObject RoomApi::roomState() const
{
    // Any value other than the original or the accompaniment is sent as an empty string.
    const PlaybackSession::Singing singing = m_session.singing();
    return {{QStringLiteral("paused"), m_session.mode() == MediaDevice::Mode::Paused},
            {QStringLiteral("key"), m_session.key()},
            {QStringLiteral("volume"), m_session.overallLevel()},
            {QStringLiteral("singing"), singing == PlaybackSession::Singing::Original        ? QStringLiteral("原唱")
                                        : singing == PlaybackSession::Singing::Accompaniment ? QStringLiteral("伴唱")
                                                                                             : QString()}};
}

HttpReply RoomApi::addRequest(const HttpRequest &request)
{
    // The checks go from form (400) to song (404) to rate (429), and nothing is changed before all
    // have passed.
    const std::optional<QJsonObject> asked = objectOf(request.body);
    if (!asked)
        return failure(400, QStringLiteral("请求格式不对"));
    const QJsonValue id = asked->value(QStringLiteral("id"));
    const QJsonValue by = asked->value(QStringLiteral("by"));
    const QJsonValue top = asked->value(QStringLiteral("top"));
    // An id as the search gives it (a string), or as a number.
    bool numeric = id.isDouble() && id.toDouble() == double(id.toInteger());
    // The string "12" and the number 12 both give 12. "12a" clears `numeric`; for 1.5, toInteger()
    // gives 0, which differs from 1.5, so `numeric` is already false. An id that is missing or of
    // another type fails the same way.
    const qint64 record = id.isString() ? id.toString().toLongLong(&numeric) : id.toInteger();
    // "by" and "top" may be left out, but a null or a value of another type is refused, not taken
    // as absent.
    if (!numeric || record <= 0 || !(by.isUndefined() || by.isString()) || !(top.isUndefined() || top.isBool()))
        return failure(400, QStringLiteral("请求格式不对"));
    if (m_library.playlistIndexOf(record) < 0)
        return failure(404, QStringLiteral("没有这首歌"));
    // Asked last, so a malformed body or an unknown song does not use up the client's allowance.
    if (!m_requests.allow(request.client, m_clock.elapsed()))
        return failure(429, QStringLiteral("点歌太频繁，请稍候"));
    m_session.request(record, 0, RequestName::cleaned(by.toString()));
    // 顶歌: the request just made comes next. A request that started at once is no
    // longer in the queue.
    const QList<QueuedSong> &songs = m_library.requestedSongs();
    // A new request joins at the end, so with four songs waiting it is index 3 that is moved.
    // Comparing the record keeps another singer's last song from being moved when this one is not
    // there.
    if (top.toBool() && !songs.isEmpty() && songs.last().rowId == record)
        m_library.changeRequests([last = songs.size() - 1](RequestQueue &queue) { queue.prioritize(last); });
    return json(queueState(), 201);
}

HttpReply RoomApi::removeRequest(const HttpRequest &request, QStringView position)
{
    bool numeric = false;
    const int at = position.toInt(&numeric);
    const QList<QueuedSong> &songs = m_library.requestedSongs();
    if (!numeric || at < 0 || at >= songs.size())
        return failure(404, QStringLiteral("已点中没有这一首"));
    // One's own only: the name it was asked with.
    const QString by = RequestName::cleaned(request.query.queryItemValue(QStringLiteral("by"), QUrl::FullyDecoded));
    // Both names went through the same cleaning, so the same typed name compares equal. The empty
    // name is refused first: otherwise anyone giving no name could remove every request made
    // without one.
    if (by.isEmpty() || songs.at(at).by != by)
        return failure(403, QStringLiteral("只能删除自己点的歌"));
    m_library.changeRequests([at](RequestQueue &queue) { queue.remove(at); });
    return json(queueState());
}

HttpReply RoomApi::control(const HttpRequest &request)
{
    const std::optional<QJsonObject> asked = objectOf(request.body);
    // A body that is no object, or has no text under "action", gives an empty action and so the
    // 400 at the end.
    const QString action = asked ? asked->value(QStringLiteral("action")).toString() : QString();
    if (action == u"next")
        m_session.skipSong();
    else if (action == u"replay")
        m_session.restartSong();
    else if (action == u"pause" || action == u"resume") {
        const bool paused = m_session.mode() == MediaDevice::Mode::Paused;
        // pauseOrResume() is a toggle, so it is called only when the state has to change: "resume"
        // while paused, or "pause" while not. A second "pause" from another phone therefore does
        // not start the song again.
        if (m_session.isOpen() && paused == (action == u"resume"))
            m_session.pauseOrResume();
    } else if (action == u"vocal")
        m_session.toggleVocal();
    else if (action == u"key_up" || action == u"key_down")
        m_session.setKey(m_session.key() + (action == u"key_up" ? 1 : -1));
    else if (action == u"volume_up" || action == u"volume_down")
        m_session.setLevel(PlaybackSession::Level::Overall,
                           qBound(0, m_session.overallLevel() + (action == u"volume_up" ? VolumeStep : -VolumeStep), 255));
    else
        return failure(400, QStringLiteral("未知的操作"));
    return json(queueState());
}
