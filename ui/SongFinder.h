#pragma once

#include "core/SongSearch.h"
#include "library/SongIndex.h"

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

// The main window's song search (点歌): the entries of the library's song index that
// match a query, as a list of their own, best first. The playlist itself never changes
// for a search.
class SongFinder : public QObject {
    Q_OBJECT
public:
    explicit SongFinder(Library &library, QObject *parent = nullptr);

    // An empty query ends the search.
    void setQuery(const QString &query);
    bool isSearching() const { return !m_query.trimmed().isEmpty(); }
    SearchResults *results() { return &m_results; }
    // Whether the index of the playlist as it is now is ready (for tests and benches).
    bool isReady() const { return m_index.isReady(); }

signals:
    void resultsChanged();

private:
    void refresh();

    SongIndex &m_index;
    QString m_query;
    SongSearch::Answer m_answer; // to m_query, on the index as it was
    SearchResults m_results;
};
