#include "library/Library.h"

#include "desktop/Desktop.h"
#include "desktop/ErrorBox.h"
#include "desktop/RoomSettings.h"

#include <QCoreApplication>
#include <QPointer>
#include <QSysInfo>

namespace {

// Who this player is among those that share a library: its program on this machine,
// for this user.
QString thisPlayer()
{
    return QStringLiteral("%1/%2/%3").arg(QSysInfo::machineHostName(), Desktop::userName(),
                                          QCoreApplication::applicationName());
}

// The last change logged, read before the rows it is to go with; -1 when there is no log
// (a file opened for reading only, which no one changes).
qint64 latestChangeOrNone(LibraryStore &store)
{
    try {
        return store.latestChange();
    } catch (const AppError &) {
        return -1;
    }
}

} // namespace

Library::Library() : m_table(m_store)
{
    setMediaRoots(RoomSettings::load().mediaRoots);
    m_store.setOwnChanges(m_own);
    connect(&m_listener, &LibraryListener::changed, this, [this](const LibraryChanges &changes) {
        guarded([&] { follow(changes); });
    });
    connect(&m_listener, &LibraryListener::readWhole, this, [this] {
        if (m_ownWrites)
            return;
        m_table.markOutdated();
        emit changedElsewhere();
        readWholeInBackground();
    });
    connect(&m_listener, &LibraryListener::lost, this, &Library::serverLost);
    connect(&m_listener, &LibraryListener::back, this, &Library::serverBack);
}

void Library::openTable()
{
    m_store.connect();
    const bool opening = !m_table.isActive();
    const qint64 seen = opening && !m_listener.isListening() ? latestChangeOrNone(m_store) : -1;
    m_table.open();
    if (opening)
        listen(seen);
}

void Library::listen(qint64 seen)
{
    if (!m_listener.isListening())
        m_listener.listen(m_store.location(), seen);
}

void Library::follow(const LibraryChanges &changes)
{
    if (m_ownWrites)
        return; // the scan's reading at its end holds them
    // The song manager's table reads the change at its next move.
    m_table.markOutdated();
    emit changedElsewhere();
    if (!m_playlistLoaded) {
        emit playlistFollowed(); // nothing shown yet to bring along
        return;
    }
    const QList<PlaylistEdit> steps = playlistEdits(m_playlist, changes);
    for (const PlaylistEdit &step : steps) {
        m_names.aboutToTake(step);
        m_paths.aboutToTake(step);
        takeEdit(m_playlist, step);
        m_names.stepTaken(step);
        m_paths.stepTaken(step);
    }
    // Emptying the library empties every room's queue.
    if (changes.emptied)
        loadRequests();
    showRequestedAsChanged(changes);
    emit playlistPatched(steps);
    emit playlistFollowed();
}

// The queue keeps its requests; what it shows of a changed song is read from the change.
void Library::showRequestedAsChanged(const LibraryChanges &changes)
{
    QHash<qint64, const ChangedSong *> changed;
    for (const ChangedSong &song : changes.songs)
        changed.insert(song.record, &song);
    bool shown = false;
    for (QueuedSong &queued : m_requestedSongs) {
        const ChangedSong *song = changed.value(queued.rowId);
        if (!song && !changes.emptied)
            continue;
        shown = true;
        queued.stored = song && song->now;
        if (queued.stored) {
            queued.itemNumber = (*song->now)[SongRecord::Itemno];
            queued.name = (*song->now)[SongRecord::Name];
            queued.singer = (*song->now)[SongRecord::Sing];
        }
    }
    if (shown)
        emit requestsChanged();
}

bool Library::isTableOpen() const
{
    return m_table.isActive();
}

void Library::firstRecord()
{
    m_table.first();
}

void Library::priorRecord()
{
    m_table.prior();
}

void Library::nextRecord()
{
    m_table.next();
}

void Library::lastRecord()
{
    m_table.last();
}

SongRecord Library::currentRecord() const
{
    SongRecord record;
    for (int field = 0; field < SongRecord::FieldCount; ++field)
        record.values[field] = m_table.fieldValue(SongRules::fieldName(SongRecord::Field(field)));
    return record;
}

int Library::recordNumber() const
{
    return m_table.recordNumber();
}

int Library::recordCount() const
{
    return m_table.recordCount();
}

int Library::nextItemNumber() const
{
    return m_table.nextItemNumber();
}

void Library::appendRecord()
{
    m_table.append();
}

void Library::editRecord()
{
    m_table.edit();
}

void Library::setField(SongRecord::Field field, const QString &value)
{
    m_table.setFieldValue(SongRules::fieldName(field), value);
}

void Library::saveRecord()
{
    m_table.postNumbered();
}

void Library::cancelRecord()
{
    m_table.cancel();
}

void Library::removeCurrentRecord()
{
    m_table.remove();
}

void Library::emptyLibrary()
{
    const int at = m_table.isActive() ? m_table.recordNumber() : 0;
    m_store.disconnect();
    m_table.close();
    try {
        m_table.emptyTable();
    } catch (...) {
        // Nothing was removed: the user goes on with the library as it was.
        m_store.connect();
        reopenTableAt(at);
        throw;
    }
}

// Opens the table again at the record it stood on.
void Library::reopenTableAt(int recordNumber)
{
    m_table.close();
    m_table.open();
    for (int number = 1; number < recordNumber; ++number)
        m_table.next();
}

LibraryLocation Library::location() const
{
    return m_store.location();
}

const SongRows &Library::tableRows()
{
    return m_table.entries();
}

void Library::reopenTableWith(SongRows rows)
{
    m_table.close();
    m_table.openWith(std::move(rows));
}

void Library::beginOwnWrites()
{
    m_ownWrites = true;
}

void Library::endOwnWrites(SongRows rows)
{
    m_ownWrites = false;
    // On a connection made again, which hears only of changes from now on.
    reopenTableWith(std::move(rows));
}

SongRecord Library::storedRecord(qint64 rowId)
{
    return m_store.load(rowId);
}

void Library::LoadPlaylist()
{
    showEntries({});
    openTable();
    // The table's rows, so a first load is one select; while a record is being entered
    // in an outdated table they stay as they are, and the list is read afresh.
    const SongRows &rows = m_table.entries();
    if (!m_table.isOutdated())
        return showPlaylist(rows);
    const qint64 seen = latestChangeOrNone(m_store);
    showPlaylist(m_store.loadEntries());
    m_listener.showing(seen);
}

void Library::showPlaylist(const SongRows &rows)
{
    loadEntries(rows);
    // The table is left where a walk through all of it ends: at its last record.
    m_table.last();
    loadRequests();
}

void Library::LoadPlaylistInBackground(const std::function<void()> &done)
{
    const auto loadHere = [this, done] {
        guarded([this] { LoadPlaylist(); });
        done();
    };
    if (m_table.isActive())
        return loadHere(); // its rows are in memory already
    try {
        m_store.connect();
    } catch (const AppError &) {
        return loadHere(); // says why, through the error box
    }
    listen(-1);
    readRowsInBackground([this, done, loadHere](std::optional<std::pair<qint64, SongRows>> read) {
        // The song manager may have opened the table meanwhile: its rows win.
        if (!read || m_table.isActive())
            return loadHere(); // read again where the failure can be shown
        guarded([&] {
            m_table.openWith(std::move(read->second));
            LoadPlaylist();
            m_listener.showing(read->first);
        });
        done();
    });
}

void Library::readWholeInBackground()
{
    const quint64 reading = ++m_changedReadings;
    readRowsInBackground([this, reading](std::optional<std::pair<qint64, SongRows>> read) {
        if (reading != m_changedReadings)
            return; // a later change is being read
        guarded([&] {
            if (!read || !m_table.isActive()) {
                LoadPlaylist(); // where a failure can be shown
            } else {
                m_table.catchUpWith(read->second);
                showPlaylist(read->second);
                m_listener.showing(read->first);
            }
        });
        emit playlistFollowed();
    });
}

void Library::readRowsInBackground(const std::function<void(std::optional<std::pair<qint64, SongRows>>)> &take)
{
    QPointer<Library> self(this);
    m_listener.run([self, take](LibraryStore &store) {
        std::optional<std::pair<qint64, SongRows>> read;
        try {
            store.connect();
            const qint64 seen = latestChangeOrNone(store);
            read.emplace(seen, store.loadEntries());
        } catch (const AppError &) {
        }
        QMetaObject::invokeMethod(self, [self, read = std::move(read), take]() mutable {
            if (self)
                take(std::move(read));
        }, Qt::QueuedConnection);
    });
}

void Library::readInBackground(std::function<void(LibraryStore &)> job)
{
    m_listener.run(std::move(job));
}

void Library::readAndWait(const std::function<void(LibraryStore &)> &job)
{
    m_listener.runAndWait(job);
}

void Library::loadRequests()
{
    storeRequests();
    m_requestedSongs = m_store.loadQueue(thisPlayer());
    QList<RequestQueue::Request> requests;
    requests.reserve(m_requestedSongs.size());
    for (const QueuedSong &song : std::as_const(m_requestedSongs))
        requests.append({song.rowId, song.key, song.by});
    m_requests = RequestQueue(requests);
    emit requestsChanged();
}

void Library::changeRequests(const std::function<void(RequestQueue &)> &change)
{
    RequestQueue changed = m_requests;
    change(changed);
    // What the queue shows: known requests as they were read, new ones read now.
    QHash<qint64, QueuedSong> known;
    for (const QueuedSong &song : std::as_const(m_requestedSongs))
        known.insert(song.rowId, song);
    QList<QueuedSong> shown;
    shown.reserve(changed.size());
    for (const RequestQueue::Request &request : changed.requests()) {
        auto found = known.constFind(request.record);
        if (found == known.cend())
            found = known.insert(request.record, requestedSong(request.record));
        shown.append(*found);
        shown.last().key = request.key;
        shown.last().by = request.by;
    }
    m_requests = std::move(changed);
    m_requestedSongs = std::move(shown);
    m_requestsUnstored = true;
    emit requestsChanged();
    storeRequests();
}

QueuedSong Library::requestedSong(qint64 record)
{
    m_store.connect();
    const SongRecord stored = m_store.load(record);
    return {record, stored[SongRecord::Itemno], stored[SongRecord::Name], stored[SongRecord::Sing], true, 0, {}};
}

void Library::storeRequests()
{
    if (!m_requestsUnstored)
        return;
    m_store.connect();
    m_store.saveQueue(thisPlayer(), m_requests.requests());
    m_requestsUnstored = false;
}

std::optional<ChannelChoice> Library::rememberedChannel(const QString &path)
{
    m_store.connect();
    return m_store.rememberedChannel(path);
}

void Library::rememberChannel(const QString &path, ChannelChoice choice)
{
    m_store.connect();
    m_store.rememberChannel(path, choice);
}

QString Library::player()
{
    return thisPlayer();
}

void Library::countSung(const QString &path)
{
    m_store.connect();
    m_store.countSung(thisPlayer(), path);
    emit songSung();
}

SoundTable Library::sounds()
{
    return m_store.sounds();
}

QList<SongSound> Library::soundsAround(int index, int reach)
{
    QStringList paths;
    for (int i = std::max(0, index - reach); i <= index + reach && i < m_playlist.size(); ++i)
        if (i != index)
            paths << m_playlist.path(i);
    QList<SongSound> found;
    for (const auto &[path, sound] : sounds().soundsOf(paths))
        found << sound;
    return found;
}

void Library::showEntries(const SongRows &entries)
{
    m_playlist = entries;
    m_names.follow(&m_playlist);
    m_paths.follow(&m_playlist);
}

void Library::loadEntries(const SongRows &entries)
{
    showEntries(entries);
    m_playlistLoaded = true;
    emit playlistLoaded();
}

qint64 Library::playlistRecord(int index) const
{
    return index >= 0 && index < m_playlist.size() ? m_playlist.rowId(index) : 0;
}

std::optional<SongRecord> Library::storedEntry(int index)
{
    const qint64 record = playlistRecord(index);
    if (record == 0)
        return std::nullopt;
    m_store.connect();
    return m_store.find(record);
}

QString Library::playlistPath(int index) const
{
    return m_paths.index(index).data().toString();
}

QString Library::localPath(int index) const
{
    return mediaRoots().local(playlistPath(index));
}

MediaRoots Library::mediaRoots() const
{
    std::lock_guard lock(m_rootsMutex);
    return m_roots;
}

void Library::setMediaRoots(const MediaRoots &roots)
{
    {
        std::lock_guard lock(m_rootsMutex);
        m_roots = roots;
    }
    m_reach.watch(roots);
}

QString Library::libraryForm(const QString &localPath) const
{
    return mediaRoots().libraryForm(localPath);
}

bool Library::fileReachable(const QString &local)
{
    return m_reach.exists(local, MediaRoots::rootOf(libraryForm(local)));
}

int Library::playlistIndexOfPath(const QString &path) const
{
    return m_paths.indexOf(path);
}

int Library::playlistIndexOf(qint64 rowId) const
{
    return rowId == 0 ? -1 : int(m_playlist.indexOfRecord(rowId));
}
