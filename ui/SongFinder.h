#pragma once

#include "core/SongSearch.h"

#include <QList>
#include <QObject>
#include <QStringListModel>

#include <memory>

class Library;
class QThread;

// The main window's song search (点歌): an index of the library's playlist, built off
// the GUI thread each time the playlist is built, and the entries that match a query as
// a list of their own, best first. The playlist itself never changes for a search.
class SongFinder : public QObject {
    Q_OBJECT
public:
    explicit SongFinder(Library &library, QObject *parent = nullptr);
    ~SongFinder() override;

    // An empty query ends the search.
    void setQuery(const QString &query);
    bool isSearching() const { return !m_query.trimmed().isEmpty(); }
    QStringListModel *results() { return &m_results; }
    // The playlist entry a result row stands for; -1 outside the results.
    int playlistRow(int resultRow) const;
    // Whether the index of the playlist as it is now is ready (for tests and benches).
    bool isReady() const { return m_index && m_indexGeneration == m_generation; }

signals:
    void resultsChanged();

private:
    void rebuild();
    void indexBuilt(quint64 generation, std::shared_ptr<const SongSearch> index);
    void refresh();

    Library &m_library;
    std::shared_ptr<const SongSearch> m_index;
    quint64 m_generation = 0;      // of the playlist
    quint64 m_indexGeneration = 0; // of the playlist the index was built from
    QList<QThread *> m_workers;
    QString m_query;
    QStringListModel m_results;
    QList<int> m_rows;
};
