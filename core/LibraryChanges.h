#pragma once

#include "core/SongRecord.h"
#include "core/SongRows.h"

#include <QList>

#include <functional>
#include <mutex>
#include <optional>
#include <vector>

// One line of the library's change log as a room reads it: the change's number, the
// record it touched (0: the library was emptied) and the record as it is now (nothing:
// gone).
struct LoggedChange {
    qint64 seq = 0;
    qint64 record = 0;
    std::optional<SongRecord> now;
};

// A record as it is now, after however many changes; nothing when it is gone.
struct ChangedSong {
    qint64 record = 0;
    std::optional<SongRecord> now;
};

// What changed in the library since a room last looked: every record touched once, in
// record order, as it is now. Applying it twice, or to rows that already hold some of
// it, gives the same rows.
struct LibraryChanges {
    qint64 upTo = 0;      // the last change read
    bool emptied = false; // every record before was removed first
    QList<ChangedSong> songs;

    bool isEmpty() const { return !emptied && songs.isEmpty(); }
    // The changes of `log` (in change order) that `skip` does not leave out.
    static LibraryChanges collapsed(const QList<LoggedChange> &log, const std::function<bool(qint64 seq)> &skip);
};

// The numbers of the changes this room wrote itself, which it shows its own way (the
// song manager's close rebuilds the playlist) and so must not hear back as news. Written
// by the room's connections, read by its listener: any thread.
class OwnChanges {
public:
    // The changes after `from` up to `to` were this room's.
    void add(qint64 from, qint64 to);
    // They were not after all (their transaction was rolled back).
    void remove(qint64 from, qint64 to);
    bool contains(qint64 seq) const;
    // Changes up to `seq` are not asked about any more.
    void forgetUpTo(qint64 seq);

private:
    mutable std::mutex m_mutex;
    std::vector<std::pair<qint64, qint64>> m_ranges; // (from, to]
};

// One step of a playlist following the library's changes, at a place in the rows as
// they are when the step comes.
struct PlaylistEdit {
    enum class Kind { Clear, Remove, Replace, Insert };
    Kind kind = Kind::Clear;
    qsizetype at = 0;
    qint64 record = 0;
    SongRecord song; // Replace and Insert
};

// The steps that bring `rows` (in record order) to the library as `changes` leave it,
// each at its place once the steps before it are taken.
QList<PlaylistEdit> playlistEdits(const SongRows &rows, const LibraryChanges &changes);
// Takes one step on `rows`: a row shows its song's name and path.
void takeEdit(SongRows &rows, const PlaylistEdit &step);
