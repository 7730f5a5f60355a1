#include "analysis/SoundAnalysisJob.h"

#include "core/AppError.h"
#include "library/Library.h"
#include "library/LibraryStore.h"
#include "library/SoundTable.h"

#include <QDateTime>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QPointer>

#include <cstdlib>

namespace {

Q_LOGGING_CATEGORY(lcAnalysis, "vanto.analysis", QtWarningMsg)

// Songs asked of the library at a time.
constexpr int Batch = 50;
// A library that cannot be read is asked again after this long, unless woken before.
constexpr auto RetryAfter = std::chrono::seconds(30);

// The job whose thread an exit stops first.
std::atomic<SoundAnalysisJob *> jobAtExit = nullptr;

} // namespace

SoundAnalysisJob::SoundAnalysisJob(Library &library, Analyse analyse, std::function<void()> ended, QObject *parent)
    : QObject(parent), m_library(library), m_analyse(std::move(analyse)), m_ended(std::move(ended))
{
}

SoundAnalysisJob::~SoundAnalysisJob()
{
    stop();
    SoundAnalysisJob *self = this;
    jobAtExit.compare_exchange_strong(self, nullptr);
}

void SoundAnalysisJob::stopAtExit()
{
    // An exit from inside the event loop (a lost display) destroys the statics made
    // before this moment only after the handler below has run, and those made later
    // before it: registered once the connection is made, so the SQL module's statics
    // outlive the job's thread.
    static std::once_flag registered;
    std::call_once(registered, [] {
        std::atexit([] {
            if (SoundAnalysisJob *job = jobAtExit.load())
                job->stop();
        });
    });
}

void SoundAnalysisJob::stop()
{
    m_canceled = true;
    {
        std::lock_guard lock(m_mutex);
        m_wakeUp = true;
    }
    m_woken.notify_all();
    m_thread.wait();
}

void SoundAnalysisJob::start()
{
    if (m_started)
        return;
    m_started = true;
    jobAtExit = this;
    m_thread.start([this] { run(); });
}

void SoundAnalysisJob::wake()
{
    {
        std::lock_guard lock(m_mutex);
        m_wakeUp = true;
    }
    m_woken.notify_all();
}

void SoundAnalysisJob::measureNext(const QString &path)
{
    {
        std::lock_guard lock(m_mutex);
        m_first.removeAll(path);
        m_first.prepend(path);
        m_wakeUp = true;
    }
    m_woken.notify_all();
}

void SoundAnalysisJob::run()
{
    stopAtExit();
    for (QString path = nextPath(); !path.isEmpty(); path = nextPath()) {
        // Kept under the library's name of the file, looked at where this room has it.
        const MediaRoots roots = m_library.mediaRoots();
        const QString local = roots.local(path);
        const QFileInfo file(local);
        // A file not there now (a share not mounted) is tried again at the next start.
        if (!file.isFile())
            continue;
        try {
            const qint64 modified = file.lastModified().toMSecsSinceEpoch();
            QStringList known;
            // On the room's reading connection: the job takes none of its own.
            m_library.readAndWait([&](LibraryStore &store) { known = store.sounds().pathsOfFile(file.size(), modified); });
            QStringList movedFrom;
            for (const QString &other : std::as_const(known))
                if (other != path && !QFileInfo::exists(roots.local(other)))
                    movedFrom << other;
            if (movedFrom.size() == 1) {
                handOver(path, [from = movedFrom.first(), path](SoundTable &sounds) { sounds.rename(from, path); });
                continue;
            }
        } catch (const AppError &error) {
            qCWarning(lcAnalysis).noquote() << error.message();
        }
        SongSound sound;
        try {
            sound = m_analyse(local, m_canceled);
        } catch (const AppError &error) {
            // Recorded once: the file is not tried again until it changes.
            sound.analysed = true;
            sound.failure = error.message();
            sound.size = file.size();
            sound.modifiedMs = file.lastModified().toMSecsSinceEpoch();
            qCWarning(lcAnalysis).noquote() << error.message();
        }
        if (sound.analysed)
            handOver(path, [path, sound](SoundTable &sounds) { sounds.storeAnalysis(path, sound); });
    }
    if (m_ended)
        m_ended();
}

QString SoundAnalysisJob::nextPath()
{
    const auto handOut = [this](const QString &path) {
        m_recent.append(path);
        if (m_recent.size() > Batch)
            m_recent.removeFirst();
        return path;
    };
    while (!m_canceled) {
        bool changed = false;
        {
            std::lock_guard lock(m_mutex);
            if (!m_first.isEmpty()) {
                const QString first = m_first.takeFirst();
                if (m_recent.contains(first))
                    continue;
                return handOut(first);
            }
            changed = m_wakeUp;
            m_wakeUp = false;
        }
        // After a change the table is gone through again: songs were added or edited anywhere.
        if (changed) {
            m_after = 0;
            m_batch.clear();
        }
        while (!m_batch.isEmpty()) {
            const auto [record, path] = m_batch.takeFirst();
            m_after = record;
            if (!m_recent.contains(path))
                return handOut(path);
        }
        bool readable = true;
        try {
            m_library.readAndWait([this](LibraryStore &store) { m_batch = store.sounds().unanalysed(m_after, Batch); });
        } catch (const AppError &error) {
            qCWarning(lcAnalysis).noquote() << error.message();
            readable = false;
        }
        if (!m_batch.isEmpty())
            continue;
        if (readable)
            QMetaObject::invokeMethod(this, &SoundAnalysisJob::caughtUp, Qt::QueuedConnection);
        std::unique_lock lock(m_mutex);
        const auto woken = [this] { return m_wakeUp || m_canceled; };
        if (readable)
            m_woken.wait(lock, woken);
        else
            m_woken.wait_for(lock, RetryAfter, woken);
    }
    return QString();
}

void SoundAnalysisJob::stopForGood(const AppError &error)
{
    // A library that does not take the findings (a role without the right) would have
    // every song analysed again at every change: the job stops until the next start.
    qCWarning(lcAnalysis).noquote() << error.message();
    m_canceled = true;
    m_woken.notify_all();
}

void SoundAnalysisJob::handOver(const QString &path, std::function<void(SoundTable &)> store)
{
    QMetaObject::invokeMethod(
        this,
        [this, path, store = std::move(store)] {
            try {
                SoundTable sounds = m_library.sounds();
                store(sounds);
                emit analysed(path);
            } catch (const AppError &error) {
                stopForGood(error);
            }
        },
        Qt::QueuedConnection);
}
