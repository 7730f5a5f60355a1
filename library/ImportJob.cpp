/*
 * Runs one library import in the background: run() opens its own store, fills a table from m_rows
 * and leaves either a summary with updated rows or a failure message, then emits finished().
 */
#include "library/ImportJob.h"

#include "core/AppError.h"
#include "library/LibraryStore.h"
#include "library/LibraryTable.h"

ImportJob::ImportJob(const LibraryLocation &location, SongRows rows, LibraryImport::Options options)
    : m_location(location), m_options(std::move(options)), m_rows(std::move(rows))
{
}

void ImportJob::start()
{
    m_thread.start([this] { run(); });
}

void ImportJob::run()
{
    try {
        LibraryStore store(m_location);
        LibraryTable table(store);
        table.openWith(m_rows);
        m_summary = LibraryImport::run(table, m_options, [this](int done, int total) {
            emit progressed(done, total);
            return !m_canceled;
        });
        m_rows = table.entries();
    } catch (const AppError &error) {
        // An error thrown after the summary was assigned would otherwise leave it standing beside
        // the failure.
        m_summary.reset();
        m_failure = error.message();
    }
    emit finished();
}
