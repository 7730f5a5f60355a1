#include "ui/SongFinder.h"

#include "core/AppError.h"
#include "platform/Library.h"

#include <QHash>
#include <QPointer>
#include <QThread>

namespace {

// On a worker thread, with a connection of its own: the singer and language of every
// entry, matched to the playlist by record, and the index of it all.
std::shared_ptr<const SongSearch> buildIndex(const LibraryLocation &location, const SongRows &playlist)
{
    QHash<qint64, SongSummary> stored;
    try {
        LibraryStore store(location);
        store.connect();
        for (SongSummary &song : store.loadSummaries())
            stored.insert(song.rowId, std::move(song));
    } catch (const AppError &) {
        // Without the library's answer the titles alone are searched.
    }
    QList<SearchableSong> songs;
    songs.reserve(playlist.size());
    for (qsizetype i = 0; i < playlist.size(); ++i) {
        const SongSummary summary = stored.value(playlist.rowId(i));
        songs.append({playlist.name(i).toString(), summary.singer, summary.language});
    }
    auto index = std::make_shared<SongSearch>();
    index->build(songs);
    return index;
}

} // namespace

SearchResults::SearchResults(const QAbstractItemModel &playlist, QObject *parent)
    : QAbstractListModel(parent), m_playlist(playlist)
{
}

void SearchResults::show(QList<int> playlistRows)
{
    beginResetModel();
    m_rows = std::move(playlistRows);
    endResetModel();
}

int SearchResults::playlistRow(int row) const
{
    return row >= 0 && row < m_rows.size() ? m_rows.at(row) : -1;
}

int SearchResults::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant SearchResults::data(const QModelIndex &index, int role) const
{
    const int row = playlistRow(index.row());
    if (row < 0 || index.parent().isValid())
        return {};
    return m_playlist.data(m_playlist.index(row, 0), role);
}

SongFinder::SongFinder(Library &library, QObject *parent)
    : QObject(parent), m_library(library), m_results(*library.playlistNames())
{
    connect(&library, &Library::playlistLoaded, this, &SongFinder::rebuild);
}

SongFinder::~SongFinder()
{
    for (QThread *worker : std::as_const(m_workers)) {
        worker->wait();
        delete worker;
    }
}

void SongFinder::rebuild()
{
    const quint64 generation = ++m_generation;
    const LibraryLocation location = m_library.Database1.location();
    // A copy that shares the playlist's rows, read on the worker.
    const SongRows playlist = m_library.playlistRows();
    QPointer<SongFinder> self(this);
    QThread *worker = QThread::create([=] {
        auto index = buildIndex(location, playlist);
        QMetaObject::invokeMethod(self, [self, generation, index] {
            if (self)
                self->indexBuilt(generation, index);
        }, Qt::QueuedConnection);
    });
    m_workers.append(worker);
    connect(worker, &QThread::finished, this, [this, worker] {
        m_workers.removeOne(worker);
        worker->deleteLater();
    });
    worker->start();
}

void SongFinder::indexBuilt(quint64 generation, std::shared_ptr<const SongSearch> index)
{
    if (generation < m_indexGeneration)
        return; // an older playlist's, finished late
    m_index = std::move(index);
    m_indexGeneration = generation;
    m_answer = {};
    refresh();
}

void SongFinder::setQuery(const QString &query)
{
    m_query = query;
    refresh();
}

void SongFinder::refresh()
{
    // A keystroke that narrows the last query searches only what that one found.
    const SongSearch::Answer *earlier = m_answer.query.isEmpty() ? nullptr : &m_answer;
    m_answer = isSearching() && m_index ? SongSearch::Answer{m_query, m_index->find(m_query, earlier)}
                                        : SongSearch::Answer{};
    m_results.show(m_answer.found);
    emit resultsChanged();
}
