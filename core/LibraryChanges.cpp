/*
 * Brings a room's song list up to date from a change log. collapsed() reduces the log to one final
 * state per record, playlistEdits() turns those into steps with row positions, and takeEdit()
 * carries out one step. The steps must be applied in order and to the same rows they were worked
 * out from, as each position counts on the steps before it. OwnChanges keeps ranges of sequence
 * numbers under a mutex, and its contains() can answer the skip question.
 */
#include "core/LibraryChanges.h"

#include <QMap>

#include <algorithm>

LibraryChanges LibraryChanges::collapsed(const QList<LoggedChange> &log, const std::function<bool(qint64)> &skip)
{
    LibraryChanges changes;
    QMap<qint64, std::optional<SongRecord>> latest; // by record: record order
    for (const LoggedChange &change : log) {
        // Skipped changes move the mark too, so `upTo` covers everything read from the log.
        changes.upTo = std::max(changes.upTo, change.seq);
        if (skip && skip(change.seq))
            continue;
        // Record 0 marks the emptying of the whole library: what came before it no longer matters,
        // and what follows builds on an empty list.
        if (change.record == 0) {
            changes.emptied = true;
            latest.clear();
            continue;
        }
        // A later change to the same record replaces the earlier one, so a song added, renamed and
        // deleted leaves one entry without a song.
        latest.insert(change.record, change.now);
    }
    for (auto it = latest.cbegin(); it != latest.cend(); ++it)
        changes.songs.append({it.key(), it.value()});
    return changes;
}

// A range leaves out `from` and includes `to`: (5, 8) covers 6, 7 and 8, and equal ends cover
// nothing.
void OwnChanges::add(qint64 from, qint64 to)
{
    if (to <= from)
        return;
    std::lock_guard lock(m_mutex);
    m_ranges.emplace_back(from, to);
}

void OwnChanges::remove(qint64 from, qint64 to)
{
    std::lock_guard lock(m_mutex);
    // Takes out ranges with exactly these ends; one that merely overlaps stays.
    std::erase(m_ranges, std::pair(from, to));
}

bool OwnChanges::contains(qint64 seq) const
{
    std::lock_guard lock(m_mutex);
    return std::any_of(m_ranges.begin(), m_ranges.end(),
                       [seq](const auto &range) { return seq > range.first && seq <= range.second; });
}

void OwnChanges::forgetUpTo(qint64 seq)
{
    std::lock_guard lock(m_mutex);
    // A range that reaches beyond `seq` is kept whole.
    std::erase_if(m_ranges, [seq](const auto &range) { return range.second <= seq; });
}

namespace {

// The first row whose record is not below `record`: the rows are in record order.
qsizetype lowerBound(const SongRows &rows, qint64 record)
{
    qsizetype low = 0;
    qsizetype high = rows.size();
    while (low < high) {
        const qsizetype middle = low + (high - low) / 2;
        if (rows.rowId(middle) < record)
            low = middle + 1;
        else
            high = middle;
    }
    return low;
}

} // namespace

QList<PlaylistEdit> playlistEdits(const SongRows &rows, const LibraryChanges &changes)
{
    // The changes come in record order, as the rows are: each one's place is its place
    // in `rows`, moved by the rows the changes before it added and removed, so the rows
    // are never copied to work it out.
    QList<PlaylistEdit> steps;
    if (changes.emptied)
        steps.append({PlaylistEdit::Kind::Clear, 0, 0, {}});
    qsizetype moved = 0;
    for (const ChangedSong &song : changes.songs) {
        // After a Clear no old row counts, so `at` is just the number of songs inserted so far and
        // each new one goes to the end.
        qsizetype at = moved;
        bool there = false;
        if (!changes.emptied) {
            const qsizetype original = lowerBound(rows, song.record);
            there = original < rows.size() && rows.rowId(original) == song.record;
            at += original;
        }
        PlaylistEdit step;
        if (there && !song.now)
            step = {PlaylistEdit::Kind::Remove, at, song.record, {}};
        else if (there)
            step = {PlaylistEdit::Kind::Replace, at, song.record, *song.now};
        else if (song.now)
            step = {PlaylistEdit::Kind::Insert, at, song.record, *song.now};
        else
            continue; // added and removed again before the room looked
        // With records 10, 20 and 30, removing 10 makes `moved` -1; inserting 25 then finds
        // original place 2 and goes to 1, between 20 and 30.
        moved += step.kind == PlaylistEdit::Kind::Insert ? 1 : step.kind == PlaylistEdit::Kind::Remove ? -1 : 0;
        steps.append(step);
    }
    return steps;
}

// Rows take over just the record, name and path of a song; `step.at` must fit the rows as the
// earlier steps left them.
void takeEdit(SongRows &rows, const PlaylistEdit &step)
{
    switch (step.kind) {
    case PlaylistEdit::Kind::Clear:
        rows.clear();
        break;
    case PlaylistEdit::Kind::Remove:
        rows.removeAt(step.at);
        break;
    case PlaylistEdit::Kind::Replace:
        rows.replace(step.at, step.record, step.song[SongRecord::Name], step.song[SongRecord::Path]);
        break;
    case PlaylistEdit::Kind::Insert:
        rows.insert(step.at, step.record, step.song[SongRecord::Name], step.song[SongRecord::Path]);
        break;
    }
}
