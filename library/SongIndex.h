#pragma once

#include "core/LibraryChanges.h"
#include "core/SongSearch.h"
#include "library/BackgroundJobs.h"

#include <QHash>
#include <QObject>
#include <QPointer>

#include <memory>

class Library;

// The search index of the library's playlist, and how often this room sang each entry,
// for every place that searches (the 点歌 field, the phones): built off the GUI thread
// each time the playlist is built, on the library's reading thread and connection, and
// brought along step by step as the playlist follows another room's changes; the counts
// read again after each song sung. An index handed out is never changed: a search holds
// it while it runs, and a new one replaces it whole.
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
    void patch(const QList<PlaylistEdit> &steps);
    void readSung();
    static void handOver(const QPointer<SongIndex> &self, quint64 generation, std::shared_ptr<const SongSearch> index,
                         const SongSearch::TimesSung &sung);
    void indexBuilt(quint64 generation, std::shared_ptr<const SongSearch> index, const SongSearch::TimesSung &sung);

    Library &m_library;
    std::shared_ptr<const SongSearch> m_index;
    SongSearch::TimesSung m_sung;  // by entry of m_index
    quint64 m_generation = 0;      // of the playlist
    quint64 m_indexGeneration = 0; // of the playlist the index was built from
    quint64 m_sungReading = 0;
    // What the reading thread builds on (touched there only): the last index it made and
    // the counts by file.
    struct Building {
        std::shared_ptr<const SongSearch> index;
        QHash<QString, int> sungByPath;
        SongSearch::TimesSung sung; // by entry of `index`
    };
    std::shared_ptr<Building> m_building = std::make_shared<Building>();
    // Last, so that it is the first to go: an old index is let go on a worker.
    BackgroundJobs m_workers;
};
