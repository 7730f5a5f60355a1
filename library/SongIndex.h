#pragma once

#include "core/SongSearch.h"
#include "library/BackgroundJobs.h"

#include <QObject>

#include <memory>

class Library;

// The search index of the library's playlist, and how often this room sang each entry,
// for every place that searches (the 点歌 field, the phones): built off the GUI thread
// each time the playlist is built, on a connection of its own; the counts read again
// after each song sung. The index is shared, never changed: a search holds it while it
// runs, and a new one replaces it whole.
class SongIndex : public QObject {
    Q_OBJECT
public:
    explicit SongIndex(Library &library, QObject *parent = nullptr);

    // The index of the playlist as it was last built; null before the first.
    std::shared_ptr<const SongSearch> index() const { return m_index; }
    const SongSearch::TimesSung &timesSung() const { return m_sung; }
    // Whether the index is of the playlist as it is now.
    bool isReady() const { return m_index && m_indexGeneration == m_generation; }
    // What `query` finds, best first, as playlist entries; `earlier` as SongSearch::find.
    QList<int> find(const QString &query, const SongSearch::Answer *earlier = nullptr) const;

signals:
    // A new index, or new counts: an earlier answer no longer holds.
    void changed();

private:
    void rebuild();
    void readSung();
    void indexBuilt(quint64 generation, std::shared_ptr<const SongSearch> index, const SongSearch::TimesSung &sung);

    Library &m_library;
    std::shared_ptr<const SongSearch> m_index;
    SongSearch::TimesSung m_sung;  // by entry of m_index
    quint64 m_generation = 0;      // of the playlist
    quint64 m_indexGeneration = 0; // of the playlist the index was built from
    quint64 m_sungReading = 0;
    // Last, so that it is the first to go: the builds still running are waited for.
    BackgroundJobs m_workers;
};
