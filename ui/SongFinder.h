#pragma once

#include "core/SongSearch.h"
#include "library/BackgroundJobs.h"

#include <QAbstractListModel>
#include <QList>
#include <QObject>

#include <memory>

class Library;

// The matching entries as lines of a list, "歌名 — 歌手" as a singer reads them, the
// item number beside (SongLineDelegate::ItemNumberRole) and on hover: each row reads its name from the playlist and its singer from
// the index, so a result set of tens of thousands costs one list of row numbers, not a
// copy of their texts.
class SearchResults : public QAbstractListModel {
public:
    explicit SearchResults(const QAbstractItemModel &playlist, QObject *parent = nullptr);

    // `index`: the one the rows were found in, which knows their singers.
    void show(QList<int> playlistRows, std::shared_ptr<const SongSearch> index);
    // The playlist entry a row stands for; -1 outside the results.
    int playlistRow(int row) const;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

private:
    const QAbstractItemModel &m_playlist;
    QList<int> m_rows;
    std::shared_ptr<const SongSearch> m_index;
};

// The main window's song search (点歌): an index of the library's playlist, built off
// the GUI thread each time the playlist is built, and the entries that match a query as
// a list of their own, best first. The playlist itself never changes for a search.
class SongFinder : public QObject {
    Q_OBJECT
public:
    explicit SongFinder(Library &library, QObject *parent = nullptr);

    // An empty query ends the search.
    void setQuery(const QString &query);
    bool isSearching() const { return !m_query.trimmed().isEmpty(); }
    SearchResults *results() { return &m_results; }
    // Whether the index of the playlist as it is now is ready (for tests and benches).
    bool isReady() const { return m_index && m_indexGeneration == m_generation; }

signals:
    void resultsChanged();

private:
    void rebuild();
    void indexBuilt(quint64 generation, std::shared_ptr<const SongSearch> index, const SongSearch::TimesSung &sung);
    // How often each entry was sung, read again after a song was.
    void readSung();
    void refresh();

    Library &m_library;
    std::shared_ptr<const SongSearch> m_index;
    quint64 m_generation = 0;      // of the playlist
    quint64 m_indexGeneration = 0; // of the playlist the index was built from
    QString m_query;
    SongSearch::Answer m_answer; // to m_query, on m_index
    SongSearch::TimesSung m_sung;  // by entry of m_index
    quint64 m_sungReading = 0;
    SearchResults m_results;
    // Last, so that it is the first to go: the index builds still running are waited for.
    BackgroundJobs m_workers;
};
