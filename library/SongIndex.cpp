#include "library/SongIndex.h"

#include "core/AppError.h"
#include "library/Library.h"

#include <QPointer>

#include <utility>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace {

// On a worker thread, with a connection of its own: the singer and language of every
// entry, matched to the playlist by record, and the index of it all. Both are in table
// order, so the two are walked side by side, and the index takes them a block at a
// time: a million songs are never all held as strings on the way.
std::shared_ptr<const SongSearch> buildIndex(LibraryStore &store, const SongRows &playlist)
{
    constexpr qsizetype Block = 4096;
    auto index = std::make_shared<SongSearch>();
    // A title is part of its name; a singer's characters are kept once, however many
    // songs are theirs.
    index->reserve(playlist.size(), playlist.nameCharacters());
    QList<SearchableSong> block;
    block.reserve(Block);
    qsizetype next = 0; // the first entry not yet indexed
    const auto add = [&](const SongSummary &summary) {
        block.append({playlist.name(next), summary.singer, summary.language});
        ++next;
        if (block.size() == Block) {
            index->append(block, 0, block.size());
            block.clear();
        }
    };
    try {
        store.connect();
        store.readSummaries([&](const SongSummary &song) {
            // Entries of records gone since the playlist was read have no summary.
            while (next < playlist.size() && playlist.rowId(next) < song.rowId)
                add({});
            if (next < playlist.size() && playlist.rowId(next) == song.rowId)
                add(song);
        });
    } catch (const AppError &) {
        // Without the library's answer the titles alone are searched.
    }
    while (next < playlist.size())
        add({});
    index->append(block, 0, block.size());
    return index;
}

// How often this room sang each song file. A library that cannot tell (an older file
// opened read-only) has nothing sung.
QHash<QString, int> readTimesSung(LibraryStore &store)
{
    try {
        store.connect();
        return store.timesSung(Library::player());
    } catch (const AppError &) {
        return {};
    }
}

// The counts by playlist entry.
SongSearch::TimesSung timesSungOf(const QHash<QString, int> &byPath, const SongRows &playlist)
{
    SongSearch::TimesSung sung;
    if (byPath.isEmpty())
        return sung;
    for (qsizetype i = 0; i < playlist.size(); ++i)
        if (const int times = byPath.value(playlist.path(i)))
            sung.insert(int(i), times);
    return sung;
}

void takeEdit(SongSearch &index, const PlaylistEdit &step)
{
    const SearchableSong song{step.song[SongRecord::Name], step.song[SongRecord::Sing], step.song[SongRecord::Language]};
    switch (step.kind) {
    case PlaylistEdit::Kind::Clear:
        index = SongSearch();
        break;
    case PlaylistEdit::Kind::Remove:
        index.removeAt(step.at);
        break;
    case PlaylistEdit::Kind::Replace:
        index.replaceAt(step.at, song);
        break;
    case PlaylistEdit::Kind::Insert:
        index.insertAt(step.at, song);
        break;
    }
}

// The counts by entry after one step: the entries after a removed or inserted one move.
void takeEdit(SongSearch::TimesSung &sung, const QHash<QString, int> &byPath, const PlaylistEdit &step)
{
    if (step.kind == PlaylistEdit::Kind::Clear) {
        sung.clear();
        return;
    }
    const int at = int(step.at);
    if (step.kind != PlaylistEdit::Kind::Replace) {
        const int shift = step.kind == PlaylistEdit::Kind::Insert ? 1 : -1;
        SongSearch::TimesSung moved;
        for (auto it = sung.cbegin(); it != sung.cend(); ++it) {
            if (it.key() < at)
                moved.insert(it.key(), it.value());
            else if (it.key() > at || step.kind == PlaylistEdit::Kind::Insert)
                moved.insert(it.key() + shift, it.value());
        }
        sung = std::move(moved);
    }
    if (step.kind == PlaylistEdit::Kind::Remove)
        return;
    if (const int times = byPath.value(step.song[SongRecord::Path]))
        sung.insert(at, times);
    else
        sung.remove(at);
}

} // namespace

SongIndex::SongIndex(Library &library, QObject *parent) : QObject(parent), m_library(library)
{
    connect(&library, &Library::playlistLoaded, this, &SongIndex::rebuild);
    connect(&library, &Library::playlistPatched, this, &SongIndex::patch);
    connect(&library, &Library::songSung, this, &SongIndex::readSung);
}

QList<int> SongIndex::find(const QString &query, const SongSearch::Answer *earlier) const
{
    return m_index ? m_index->find(query, earlier, &m_sung) : QList<int>();
}

void SongIndex::rebuild()
{
    const quint64 generation = ++m_generation;
    // A copy that shares the playlist's rows, read on the reading thread.
    const SongRows playlist = m_library.playlistRows();
    QPointer<SongIndex> self(this);
    m_library.readInBackground([=, building = m_building](LibraryStore &store) {
        auto index = buildIndex(store, playlist);
        building->index = index;
        building->sungByPath = readTimesSung(store);
        building->sung = timesSungOf(building->sungByPath, playlist);
        handOver(self, generation, index, building->sung);
    });
}

void SongIndex::patch(const QList<PlaylistEdit> &steps)
{
    const quint64 generation = ++m_generation;
    QPointer<SongIndex> self(this);
    // Not the playlist's rows: a copy held there would have the window copy them whole
    // at its next change.
    m_library.readInBackground([=, building = m_building](LibraryStore &) {
        // A copy: searches may hold the old index meanwhile.
        auto index = building->index ? std::make_shared<SongSearch>(*building->index) : std::make_shared<SongSearch>();
        for (const PlaylistEdit &step : steps) {
            takeEdit(*index, step);
            takeEdit(building->sung, building->sungByPath, step);
        }
        building->index = index;
        handOver(self, generation, index, building->sung);
    });
}

void SongIndex::handOver(const QPointer<SongIndex> &self, quint64 generation, std::shared_ptr<const SongSearch> index,
                         const SongSearch::TimesSung &sung)
{
    QMetaObject::invokeMethod(self, [self, generation, index, sung] {
        if (self)
            self->indexBuilt(generation, index, sung);
    }, Qt::QueuedConnection);
}

void SongIndex::readSung()
{
    const quint64 generation = m_generation;
    const quint64 reading = ++m_sungReading;
    const SongRows playlist = m_library.playlistRows();
    QPointer<SongIndex> self(this);
    m_library.readInBackground([=, building = m_building](LibraryStore &store) {
        building->sungByPath = readTimesSung(store);
        building->sung = timesSungOf(building->sungByPath, playlist);
        const SongSearch::TimesSung sung = building->sung;
        QMetaObject::invokeMethod(self, [self, generation, reading, sung] {
            // Only the last reading for the playlist the index is of counts.
            if (self && generation == self->m_indexGeneration && reading == self->m_sungReading) {
                self->m_sung = sung;
                emit self->changed();
            }
        }, Qt::QueuedConnection);
    });
}

void SongIndex::indexBuilt(quint64 generation, std::shared_ptr<const SongSearch> index,
                            const SongSearch::TimesSung &sung)
{
    if (generation < m_indexGeneration)
        return; // an older playlist's, finished late
    m_sung = sung;
    // The old index of a large library takes long to free: a worker lets it go, unless
    // a search still holds it, and gives back what it and the build left free (a
    // million songs' build leaves some 20 MiB to the allocator otherwise).
    m_workers.start([old = std::exchange(m_index, std::move(index))]() mutable {
        old.reset();
#ifdef __GLIBC__
        malloc_trim(0);
#endif
    });
    m_indexGeneration = generation;
    emit changed();
}
