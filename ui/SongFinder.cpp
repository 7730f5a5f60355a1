#include "ui/SongFinder.h"

#include "core/AppError.h"
#include "platform/Library.h"

#include <QHash>
#include <QPointer>
#include <QThread>

namespace {

// On a worker thread, with a connection of its own: the singer and language of every
// entry, matched to the playlist by record, and the index of it all.
std::shared_ptr<const SongSearch> buildIndex(const LibraryLocation &location,
                                             const QList<qint64> &records, const QStringList &names)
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
    songs.reserve(names.size());
    for (qsizetype i = 0; i < names.size(); ++i) {
        const SongSummary summary = stored.value(records.value(i));
        songs.append({names.at(i), summary.singer, summary.language});
    }
    auto index = std::make_shared<SongSearch>();
    index->build(songs);
    return index;
}

} // namespace

SongFinder::SongFinder(Library &library, QObject *parent) : QObject(parent), m_library(library)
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
    const QList<qint64> records = m_library.playlistRecords();
    const QStringList names = m_library.playlistNames()->stringList();
    QPointer<SongFinder> self(this);
    QThread *worker = QThread::create([=] {
        auto index = buildIndex(location, records, names);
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
    refresh();
}

void SongFinder::setQuery(const QString &query)
{
    m_query = query;
    refresh();
}

void SongFinder::refresh()
{
    m_rows = isSearching() && m_index ? m_index->find(m_query) : QList<int>();
    const QStringList names = m_library.playlistNames()->stringList();
    QStringList shown;
    shown.reserve(m_rows.size());
    for (const int row : std::as_const(m_rows))
        shown.append(names.value(row));
    m_results.setStringList(shown);
    emit resultsChanged();
}

int SongFinder::playlistRow(int resultRow) const
{
    return resultRow >= 0 && resultRow < m_rows.size() ? m_rows.at(resultRow) : -1;
}
