#pragma once

#include "core/SongSound.h"
#include "library/BackgroundJobs.h"

#include <QObject>
#include <QStringList>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>

class AppError;
class Library;
class SoundTable;

// Goes through the library's songs whose sound was not analysed yet, one at a time, from
// a thread of its own: which rendition is the accompaniment, how loud each one is. A file that moved
// (same size and time, old path gone) keeps what was found for it. It asks the library
// on the room's reading connection and stores what it finds on the window's, so it takes
// no connection of its own. It resumes where it stopped at every start, since it
// asks the library what is left; a file it cannot read is recorded once with why.
// Destroying it stops the song in hand and waits for it.
class SoundAnalysisJob : public QObject {
    Q_OBJECT
public:
    // How one song is analysed (in a process of its own, in the player); throws AppError.
    using Analyse = std::function<SongSound(const QString &file, const std::atomic<bool> &canceled)>;
    // `ended` runs on the job's thread when it stops (what `analyse` keeps there goes).
    SoundAnalysisJob(Library &library, Analyse analyse, std::function<void()> ended = {},
                     QObject *parent = nullptr);
    ~SoundAnalysisJob() override;

    void start();
    // The library changed (a scan, an import, a copy, another player): songs may wait.
    void wake();
    // A song plays unmeasured: it is the next one analysed.
    void measureNext(const QString &path);
    // The song in hand is given up and nothing more is analysed; returns once the thread
    // has ended. From any thread (also from an exit handler on another one).
    void stop();

signals:
    // What was found for `path` is stored.
    void analysed(const QString &path);
    // Every song there was is analysed; the job waits for a change.
    void caughtUp();

private:
    void run();
    static void stopAtExit();
    // The next song to analyse; empty when the job is to stop.
    QString nextPath();
    // `store` runs on the window's thread, on the library's connection; then analysed(path).
    void handOver(const QString &path, std::function<void(SoundTable &)> store);
    void stopForGood(const AppError &error);

    Library &m_library;
    const Analyse m_analyse;
    const std::function<void()> m_ended;
    std::atomic<bool> m_canceled = false;
    std::mutex m_mutex;
    std::condition_variable m_woken;
    bool m_wakeUp = false;
    QStringList m_first;
    bool m_started = false;
    // The worker's own: where in the table it is, what it has asked for, and the songs
    // it handed over lately (stored on the window's thread a moment later).
    qint64 m_after = 0;
    QList<std::pair<qint64, QString>> m_batch;
    QStringList m_recent;
    // Last, so that it is the first to go: the song in hand is waited for.
    BackgroundJobs m_thread;
};
