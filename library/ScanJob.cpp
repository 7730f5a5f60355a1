#include "library/ScanJob.h"

#include "core/AppError.h"
#include "library/LibraryStore.h"
#include "library/LibraryTable.h"

ScanJob::ScanJob(const LibraryLocation &location, SongRows rows, Walk walk, MediaRoots roots)
    : m_location(location), m_walk(std::move(walk)), m_roots(std::move(roots)), m_rows(std::move(rows))
{
}

void ScanJob::start()
{
    m_thread.start([this] { run(); });
}

void ScanJob::run()
{
    try {
        LibraryStore store(m_location);
        LibraryTable table(store);
        table.openWith(m_rows);
        walk(table);
        m_rows = table.entries();
        try {
            // Read again: while the scan ran, the window took no other player's change.
            m_rows = store.loadEntries();
        } catch (const AppError &) {
            // The connection is lost: the table holds what the scan stored.
        }
    } catch (const AppError &error) {
        // The library could not be opened: nothing was stored.
        m_report.fail(error.message());
    }
    emit finished();
}

void ScanJob::walk(LibraryTable &table)
{
    const int before = table.recordCount();
    m_table = &table;
    try {
        m_walk(*this);
    } catch (const AppError &error) {
        // The batch that met the failure is stored whole or not at all.
        m_report.fail(error.message());
    }
    m_table = nullptr;
    // Counted in the table, which holds what is stored: the report says exactly what
    // was kept.
    m_report.setStored(table.recordCount() - before);
}

void ScanJob::found()
{
    if (++m_found % ReportEvery == 0)
        emit progressed(m_found, m_alreadyStored);
}

void ScanJob::leaveOut(const QStringList &notSongs)
{
    m_report.leaveOut(notSongs);
}

void ScanJob::skip(const QList<QByteArray> &undecodableNames)
{
    m_report.skip(undecodableNames);
}

// Numbered and appended in one transaction through one prepared statement, so a failure
// later on (a full disk) costs at most the batch it meets. A file the library has
// already is left out (a folder added again after a scan that stopped): it is looked for
// by its path as the walk names it.
void ScanJob::storeBatch(QList<SongRecord> &batch)
{
    if (batch.isEmpty())
        return;
    for (SongRecord &record : batch)
        record[SongRecord::Path] = m_roots.libraryForm(record[SongRecord::Path]);
    const int alreadyStored = m_table->appendNumberedNew(batch);
    batch.clear();
    m_report.addAlreadyStored(alreadyStored);
    m_alreadyStored += alreadyStored;
    emit progressed(m_found, m_alreadyStored);
    emit batchStored();
}
