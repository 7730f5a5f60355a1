#pragma once

#include "core/ImportSummary.h"
#include "core/SongRows.h"
#include "library/BackgroundJobs.h"
#include "library/LibraryAlias.h"
#include "library/LibraryImport.h"

#include <QObject>

#include <atomic>
#include <optional>

// An import (LibraryImport::run) on a thread and a connection of its own, so the window
// keeps running however long the old table takes to read. It imports into a table of
// `rows`, the library's as the window has them; after a summary, rows() are the
// library's rows, imported or not. Destroying the job waits for it.
class ImportJob : public QObject {
    Q_OBJECT
public:
    ImportJob(const LibraryLocation &location, SongRows rows, LibraryImport::Options options);
    // Cancels what still runs (the program is quitting) and waits for it.
    ~ImportJob() override { cancel(); }

    void start();
    // Seen at the next batch of records, as a cancel through Progress is.
    void cancel() { m_canceled = true; }

    // After finished(): what the import did, or nothing and failure() says why; the
    // library is then as it was.
    const std::optional<ImportSummary> &summary() const { return m_summary; }
    const QString &failure() const { return m_failure; }
    const SongRows &rows() const { return m_rows; }

signals:
    // Emitted on the job's thread.
    void progressed(int done, int total);
    void finished();

private:
    void run();

    const LibraryLocation m_location;
    const LibraryImport::Options m_options;
    SongRows m_rows;
    std::optional<ImportSummary> m_summary;
    QString m_failure;
    std::atomic<bool> m_canceled = false;
    // Last, so that it is the first to go: the import still running is waited for.
    BackgroundJobs m_thread;
};
