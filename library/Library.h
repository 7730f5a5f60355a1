#pragma once

#include "core/RequestQueue.h"
#include "library/LibraryStore.h"
#include "library/LibraryListener.h"
#include "library/LibraryTable.h"
#include "library/MediaReach.h"
#include "library/PlaylistColumn.h"
#include "library/SongIndex.h"

#include <QObject>

#include <functional>
#include <mutex>

// The song library the windows share: one connection to the database, the table the
// song manager browses and the playlist is built from, on that connection, and the
// playlist: the songs' display names and paths, index-parallel, that the main window's
// lists show.
class Library : public QObject {
    Q_OBJECT
public:
    Library();

    // The song manager's table: the stored records in table order, the one it stands
    // on, and a record being entered. Its operations throw AppError on a closed table.
    // Connects and opens the table; nothing when it is open. A table just opened stands
    // on its first record.
    void openTable();
    bool isTableOpen() const;
    // Each move first stores a record being entered that was changed (one that was not
    // is dropped); when that fails the move does not happen.
    void firstRecord();
    void priorRecord();
    void nextRecord();
    void lastRecord();
    // The record the table stands on, or the one being entered; empty on an empty table.
    SongRecord currentRecord() const;
    // 1-based position of the current record; 0 on an empty table.
    int recordNumber() const;
    // Stored records (a new one being entered is not counted).
    int recordCount() const;
    // One more than the highest item number stored, so a new number is never taken.
    int nextItemNumber() const;
    // Begins a new record, stored after the last one.
    void appendRecord();
    // Begins changing the current record; on an empty table a new record instead.
    void editRecord();
    // A field of the record being entered, cut to the field's size.
    void setField(SongRecord::Field field, const QString &value);
    // Stores the record being entered under the next free item number, given out under
    // the write lock so that another player saving at the same moment never gets it too,
    // and names it after its number; on failure it is still being entered.
    void saveRecord();
    // Drops the record being entered; the stored ones stay as they are.
    void cancelRecord();
    // Removes the current record; the following one (or the new last one) becomes
    // current. With a new record being entered it only drops that one.
    void removeCurrentRecord();
    // Removes every record (and every player's queue); the table is closed then. When
    // that fails nothing was removed, and the table is open again on the record it
    // stood on.
    void emptyLibrary();
    // What a job on a connection and thread of its own (the song manager's import and
    // directory scan) works with: where the library is (as last connected), and the
    // table's rows to start from; the table is opened again with the rows the job ended
    // with.
    LibraryLocation location() const;
    const SongRows &tableRows();
    void reopenTableWith(SongRows rows);
    // The directory scan is this player's own change, though made on a connection of its
    // own: from beginOwnWrites() to endOwnWrites() what the library hears of changes is
    // passed on to no one (nor does it make the table outdated). At the end the table
    // takes the rows the scan read as it ended, which hold any other player's changes
    // of that time as well.
    void beginOwnWrites();
    void endOwnWrites(SongRows rows);

    // The record at `rowId` as the library holds it; throws when it cannot be read (or
    // is gone).
    SongRecord storedRecord(qint64 rowId);

    // Rebuilds the playlist from the table, in table order.
    void LoadPlaylist();
    // The same, with a table not yet open read on a connection and thread of its own,
    // so a large library keeps the window responsive; `done` runs on this thread once
    // the playlist is built or could not be (the error went to the error box).
    void LoadPlaylistInBackground(const std::function<void()> &done);
    // Runs `job` with the room's second connection on its thread (the one that listens
    // for changes): reading in the background never takes a connection of its own.
    void readInBackground(std::function<void(LibraryStore &)> job);
    // The same from a thread that may wait for it (never the window's).
    void readAndWait(const std::function<void(LibraryStore &)> &job);

    PlaylistColumn *playlistNames() { return &m_names; }
    PlaylistColumn *playlistPaths() { return &m_paths; }
    // The record behind playlist entry `index`; 0 outside the list.
    qint64 playlistRecord(int index) const;
    // The entry of record `rowId`; -1 when it is not in the list.
    int playlistIndexOf(qint64 rowId) const;
    // The file of playlist entry `index` as the library names it; empty outside the list.
    QString playlistPath(int index) const;
    // The same file as this room reaches it, through its media roots.
    QString localPath(int index) const;

    // Where this room mounts the library's media roots (room.ini [media]); any thread
    // may ask. Set, they are watched for being reachable from then on.
    MediaRoots mediaRoots() const;
    void setMediaRoots(const MediaRoots &roots);
    // A file of this room as the library is to name it (in a root's form under a root).
    QString libraryForm(const QString &localPath) const;
    // Whether the file `local` is there, without waiting on a root that does not answer.
    bool fileReachable(const QString &local);
    MediaReach &mediaReach() { return m_reach; }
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
    // What is known of each song file's sound (its accompaniment, the operator's choice
    // on a two-track file, its loudness).
    SoundTable sounds();
    // What is known of the sound of the playlist entries within `reach` of entry
    // `index` (not of that entry itself): one select.
    QList<SongSound> soundsAround(int index, int reach);
    // The search index of the playlist, for every place that searches.
    SongIndex &songIndex() { return m_songIndex; }
    // Who this player is among those that share the library (each room counts its own
    // songs sung, and has its own queue).
    static QString player();
    // This room has sung the song at `path` once more.
    void countSung(const QString &path);

signals:
    // The playlist was built again (its entries may have changed).
    void playlistLoaded();

    // Another player changed the library: the playlist is about to follow.
    void changedElsewhere();
    // The playlist took another player's changes one by one (`steps`, in order), with
    // no reading of the whole library.
    void playlistPatched(const QList<PlaylistEdit> &steps);
    // The playlist shows another player's changes now, one by one or read whole.
    void playlistFollowed();
    // The library's server was lost, or answers again.
    void serverLost(const QString &reason);
    void serverBack();

    // The request queue changed (or was read again).
    void requestsChanged();

    // A song was counted as sung (countSung).
    void songSung();

private:
    // Reads the library's rows, with the number of the last change they hold, on the
    // reading thread; `take` gets them (nothing when the reading failed) on this thread,
    // unless the library is gone by then.
    void readRowsInBackground(const std::function<void(std::optional<std::pair<qint64, SongRows>>)> &take);
    // After another player's change too large to follow one by one: the rows are read in
    // the background, and the playlist (and an outdated song manager's table with no
    // record pending) takes them. A change that comes while one is read reads again,
    // and only the last reading is shown.
    void readWholeInBackground();
    void follow(const LibraryChanges &changes);
    void showRequestedAsChanged(const LibraryChanges &changes);
    // Listens for others' changes from now on, the library being shown as of `seen`.
    void listen(qint64 seen);
    void showEntries(const SongRows &entries);
    void loadEntries(const SongRows &entries);
    // The playlist from `rows`, the table at its end and the queue read again: the end
    // of every load.
    void showPlaylist(const SongRows &rows);
    void loadRequests();
    // What the queue shows of a new request, read from the library.
    QueuedSong requestedSong(qint64 record);
    void reopenTableAt(int recordNumber);

    std::shared_ptr<OwnChanges> m_own = std::make_shared<OwnChanges>();
    mutable std::mutex m_rootsMutex;
    MediaRoots m_roots;
    MediaReach m_reach;
    LibraryStore m_store;
    LibraryTable m_table;

    // The two columns share the rows' texts.
    SongRows m_playlist;
    PlaylistColumn m_names{PlaylistColumn::Field::Name};
    PlaylistColumn m_paths{PlaylistColumn::Field::Path};
    RequestQueue m_requests;
    QList<QueuedSong> m_requestedSongs;
    bool m_requestsUnstored = false;
    // Which reading after a change elsewhere is the last one asked for.
    quint64 m_changedReadings = 0;
    bool m_ownWrites = false;
    bool m_playlistLoaded = false; // the playlist was read once: changes are brought to it
    // Last, so that they are the first to go: the index's builds and the readings still
    // running are waited for.
    LibraryListener m_listener{m_own};
    SongIndex m_songIndex{*this};
};
