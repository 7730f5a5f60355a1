#pragma once

#include "core/MediaRoots.h"
#include "core/ScanReport.h"
#include "core/SongRecord.h"
#include "core/SongRows.h"
#include "library/BackgroundJobs.h"
#include "library/LibraryAlias.h"

#include <QList>
#include <QObject>

#include <atomic>
#include <functional>

class LibraryTable;

// A directory scan on a thread and a connection of its own, so the window keeps running
// however many files it finds. Its walk runs on that thread: it finds the files, tells
// of each one (found()) and hands their records over a batch at a time (storeBatch()),
// each batch stored in a transaction of its own into a table of `rows`, the library's as
// the window has them. A failure ends the walk; what was stored stays, and report() says
// why and what was kept. A file under one of the room's media roots is stored in the
// root's form. After finished(), rows() are the library's rows as they are then.
// Destroying the job cancels what still runs and waits for it.
class ScanJob : public QObject {
    Q_OBJECT
public:
    // The count of files found is reported at every multiple of this.
    static constexpr int ReportEvery = 100;
    using Walk = std::function<void(ScanJob &)>;

    ScanJob(const LibraryLocation &location, SongRows rows, Walk walk, MediaRoots roots = {});
    ~ScanJob() override { cancel(); }

    void start();
    // Seen by the walk at its next file.
    void cancel() { m_canceled = true; }

    // For the walk, on the job's thread.
    bool canceled() const { return m_canceled; }
    // One more file found; its record is in the walk's batch.
    void found();
    // Files left out because their names are not valid UTF-8.
    void skip(const QList<QByteArray> &undecodableNames);
    // Files named to the scan that are no songs.
    void leaveOut(const QStringList &notSongs);
    // Stores those of `batch` whose path no record has yet, and empties it.
    void storeBatch(QList<SongRecord> &batch);

    // After finished().
    const ScanReport &report() const { return m_report; }
    const SongRows &rows() const { return m_rows; }

signals:
    // Emitted on the job's thread: the files found and how many of them the library had
    // already, at every ReportEvery files found and after every stored batch.
    void progressed(int found, int alreadyStored);
    // After every stored batch, before the walk goes on.
    void batchStored();
    void finished();

private:
    void run();
    void walk(LibraryTable &table);

    const LibraryLocation m_location;
    const Walk m_walk;
    const MediaRoots m_roots;
    SongRows m_rows;
    ScanReport m_report;
    // The job's own table, while the walk runs.
    LibraryTable *m_table = nullptr;
    int m_found = 0;
    int m_alreadyStored = 0;
    std::atomic<bool> m_canceled = false;
    // Last, so that it is the first to go: the scan still running is waited for.
    BackgroundJobs m_thread;
};
