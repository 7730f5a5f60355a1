#include "platform/Library.h"

#include "platform/Desktop.h"
#include "platform/ErrorBox.h"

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

} // namespace

Library::Library() : Table1(Database1)
{
    connect(&Database1, &LibraryStore::changedElsewhere, this, [this] {
        // The song manager's table reads the change at its next move.
        Table1.markOutdated();
        emit changedElsewhere();
    });
}

void Library::LoadPlaylist()
{
    showEntries({});
    Database1.connect();
    Table1.open();
    // The table's rows, so a first load is one select; while a record is being entered
    // in an outdated table they stay as they are, and the list is read afresh.
    const SongRows &rows = Table1.entries();
    showPlaylist(Table1.isOutdated() ? Database1.loadEntries() : rows);
}

void Library::showPlaylist(const SongRows &rows)
{
    loadEntries(rows);
    // The table is left where a walk through all of it ends: at its last record.
    Table1.last();
    loadRequests();
}

void Library::LoadPlaylistInBackground(const std::function<void()> &done)
{
    const auto loadHere = [this, done] {
        guarded([this] { LoadPlaylist(); });
        done();
    };
    if (Table1.isActive())
        return loadHere(); // its rows are in memory already
    try {
        Database1.connect();
    } catch (const AppError &) {
        return loadHere(); // says why, through the error box
    }
    readRowsInBackground([this, done, loadHere](std::optional<SongRows> rows) {
        // The song manager may have opened the table meanwhile: its rows win.
        if (!rows || Table1.isActive())
            return loadHere(); // read again where the failure can be shown
        guarded([&] {
            Table1.openWith(std::move(*rows));
            LoadPlaylist();
        });
        done();
    });
}

void Library::ReloadChangedInBackground(const std::function<void()> &done)
{
    const quint64 reading = ++m_changedReadings;
    readRowsInBackground([this, done, reading](std::optional<SongRows> rows) {
        if (reading != m_changedReadings)
            return; // a later change is being read
        guarded([&] {
            if (!rows || !Table1.isActive()) {
                LoadPlaylist(); // where a failure can be shown
                return;
            }
            Table1.catchUpWith(*rows);
            showPlaylist(*rows);
        });
        done();
    });
}

void Library::readRowsInBackground(const std::function<void(std::optional<SongRows>)> &take)
{
    const LibraryLocation location = Database1.location();
    QPointer<Library> self(this);
    m_readers.start([self, location, take] {
        std::optional<SongRows> rows;
        try {
            LibraryStore own(location);
            own.connect();
            rows = own.loadEntries();
        } catch (const AppError &) {
        }
        QMetaObject::invokeMethod(self, [self, rows = std::move(rows), take]() mutable {
            if (self)
                take(std::move(rows));
        }, Qt::QueuedConnection);
    });
}

void Library::loadRequests()
{
    storeRequests();
    m_requestedSongs = Database1.loadQueue(thisPlayer());
    QList<qint64> records;
    records.reserve(m_requestedSongs.size());
    for (const QueuedSong &song : std::as_const(m_requestedSongs))
        records.append(song.rowId);
    m_requests = RequestQueue(records);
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
    for (const qint64 record : changed.records()) {
        auto found = known.constFind(record);
        if (found == known.cend())
            found = known.insert(record, requestedSong(record));
        shown.append(*found);
    }
    m_requests = std::move(changed);
    m_requestedSongs = std::move(shown);
    m_requestsUnstored = true;
    emit requestsChanged();
    storeRequests();
}

QueuedSong Library::requestedSong(qint64 record)
{
    Database1.connect();
    const SongRecord stored = Database1.load(record);
    return {record, stored[SongRecord::Itemno], stored[SongRecord::Name], stored[SongRecord::Sing], true};
}

void Library::storeRequests()
{
    if (!m_requestsUnstored)
        return;
    Database1.connect();
    Database1.saveQueue(thisPlayer(), m_requests.records());
    m_requestsUnstored = false;
}

std::optional<ChannelChoice> Library::rememberedChannel(const QString &path)
{
    Database1.connect();
    return Database1.rememberedChannel(path);
}

void Library::rememberChannel(const QString &path, ChannelChoice choice)
{
    Database1.connect();
    Database1.rememberChannel(path, choice);
}

void Library::showEntries(const SongRows &entries)
{
    m_playlist = entries;
    m_names.show(entries);
    m_paths.show(entries);
}

void Library::loadEntries(const SongRows &entries)
{
    showEntries(entries);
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
    Database1.connect();
    return Database1.find(record);
}

QString Library::playlistPath(int index) const
{
    return m_paths.index(index).data().toString();
}

int Library::playlistIndexOfPath(const QString &path) const
{
    return m_paths.indexOf(path);
}

int Library::playlistIndexOf(qint64 rowId) const
{
    return rowId == 0 ? -1 : int(m_playlist.indexOfRecord(rowId));
}
