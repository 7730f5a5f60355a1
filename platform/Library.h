#pragma once

#include "platform/BackgroundJobs.h"
#include "platform/LibraryStore.h"
#include "platform/LibraryTable.h"
#include "platform/PlaylistColumn.h"
#include "core/RequestQueue.h"

#include <QObject>

#include <functional>

// The song library the windows share: one connection to the database (Database1), the
// table the song manager browses and the playlist is built from (Table1), on that
// connection, and the playlist: the songs' display names and paths, index-parallel,
// that the main window's lists show.
class Library : public QObject {
    Q_OBJECT
public:
    Library();

    LibraryStore Database1;
    LibraryTable Table1;

    // Rebuilds the playlist from the table, in table order.
    void LoadPlaylist();
    // The same, with a table not yet open read on a connection and thread of its own,
    // so a large library keeps the window responsive; `done` runs on this thread once
    // the playlist is built or could not be (the error went to the error box).
    void LoadPlaylistInBackground(const std::function<void()> &done);
    // After another player's change: the rows are read on a connection and thread of
    // their own, and the playlist (and an outdated song manager's table with no record
    // pending) takes them on this thread; `done` runs then. A change that comes while
    // one is read reads again, and only the last reading is shown.
    void ReloadChangedInBackground(const std::function<void()> &done);

    PlaylistColumn *playlistNames() { return &m_names; }
    PlaylistColumn *playlistPaths() { return &m_paths; }
    // The record behind playlist entry `index`; 0 outside the list.
    qint64 playlistRecord(int index) const;
    // The entry of record `rowId`; -1 when it is not in the list.
    int playlistIndexOf(qint64 rowId) const;
    // The file of playlist entry `index`; empty outside the list.
    QString playlistPath(int index) const;
    // The first entry whose file is `path`; -1 when there is none.
    int playlistIndexOfPath(const QString &path) const;
    // What the library holds of playlist entry `index` now, found by its record (item
    // numbers may repeat); nothing outside the list or when the record has gone.
    std::optional<SongRecord> storedEntry(int index);
    // The playlist's entries: records, names and paths, in its order.
    const SongRows &playlistRows() const { return m_playlist; }

    // This player's request queue (each player of a shared library has its own), read
    // with the playlist, and what the queue shows of each request.
    const RequestQueue &requests() const { return m_requests; }
    const QList<QueuedSong> &requestedSongs() const { return m_requestedSongs; }
    // Changes the queue and stores it. When it cannot be stored the change stays, to be
    // stored with the next one, and the failure is thrown.
    void changeRequests(const std::function<void(RequestQueue &)> &change);
    // Stores a queue a failed change left unstored; nothing when there is none.
    void storeRequests();

    // The channel choice remembered for the song at `path`; nothing when there is none.
    std::optional<ChannelChoice> rememberedChannel(const QString &path);
    void rememberChannel(const QString &path, ChannelChoice choice);

signals:
    // The playlist was built again (its entries may have changed).
    void playlistLoaded();

    // Another player changed the library: the playlist is out of date.
    void changedElsewhere();

    // The request queue changed (or was read again).
    void requestsChanged();

private:
    // Reads the library's rows on a thread of its own; `take` gets them (nothing when
    // the reading failed) on this thread, unless the library is gone by then.
    void readRowsInBackground(const std::function<void(std::optional<SongRows>)> &take);
    void showEntries(const SongRows &entries);
    void loadEntries(const SongRows &entries);
    // The playlist from `rows`, the table at its end and the queue read again: the end
    // of every load.
    void showPlaylist(const SongRows &rows);
    void loadRequests();
    // What the queue shows of a new request, read from the library.
    QueuedSong requestedSong(qint64 record);

    // The two columns share the rows' texts.
    SongRows m_playlist;
    PlaylistColumn m_names{PlaylistColumn::Field::Name};
    PlaylistColumn m_paths{PlaylistColumn::Field::Path};
    RequestQueue m_requests;
    QList<QueuedSong> m_requestedSongs;
    bool m_requestsUnstored = false;
    // Which reading after a change elsewhere is the last one asked for.
    quint64 m_changedReadings = 0;
    // Last, so that it is the first to go: the readers still running are waited for.
    BackgroundJobs m_readers;
};
