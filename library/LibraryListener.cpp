#include "library/LibraryListener.h"

#include "core/AppError.h"
#include "core/Backoff.h"
#include "library/LibraryStore.h"

#include <QLoggingCategory>
#include <QPointer>
#include <QRandomGenerator>
#include <QTimer>

#include <cstdlib>
#include <exception>
#include <mutex>
#include <set>
#include <optional>

namespace {

Q_LOGGING_CATEGORY(lcListener, "vanto.library", QtWarningMsg)

// A server that went away says nothing; asking it this often finds out.
constexpr int ProbeMs = 2000;

} // namespace

// Lives on the listener's thread: everything it does runs there.
class ListeningEar : public QObject {
public:
    ListeningEar(LibraryListener &listener, std::shared_ptr<OwnChanges> own) : m_listener(listener), m_own(std::move(own))
    {
    }

    void begin(const LibraryLocation &location, qint64 seen)
    {
        m_store = std::make_unique<LibraryStore>(location);
        m_store->setListening(true);
        m_seen = seen;
        connect(m_store.get(), &LibraryStore::changedElsewhere, this, [this] { readSoon(); });
        m_retry.setSingleShot(true);
        connect(&m_retry, &QTimer::timeout, this, [this] { reach(); });
        m_probe.setInterval(ProbeMs);
        connect(&m_probe, &QTimer::timeout, this, [this] { probe(); });
        reach();
    }

    void showing(qint64 seen)
    {
        // The whole reading holds every change up to `seen`, and the ones told since.
        m_seen = std::max(m_seen, seen);
    }

    void run(const std::function<void(LibraryStore &)> &job)
    {
        if (!m_store)
            return;
        try {
            job(*m_store);
        } catch (const std::exception &error) {
            // Never through the event loop: a job hands its failures back itself.
            qCWarning(lcListener) << error.what();
        }
        // A job's statement may have found the server back.
        if (!m_reached && m_store->isConnected())
            reached();
    }

    ~ListeningEar() override
    {
        m_store.reset(); // on this thread, where it was connected
    }

private:
    // The listener's signals are emitted on its own thread.
    void tell(std::function<void(LibraryListener &)> what)
    {
        QMetaObject::invokeMethod(&m_listener, [l = &m_listener, what = std::move(what)] { what(*l); },
                                  Qt::QueuedConnection);
    }

    void reach()
    {
        try {
            m_store->connect();
        } catch (const AppError &error) {
            lose(error.message());
            return;
        }
        reached();
    }

    void reached()
    {
        const bool wasLost = m_failedTries > 0;
        m_failedTries = 0;
        m_reached = true;
        m_probe.start();
        if (m_seen < 0) {
            // Changes from now on.
            try {
                m_seen = m_store->latestChange();
            } catch (const AppError &error) {
                if (!m_store->isConnected())
                    return lose(error.message());
                m_seen = 0; // no log to read: each change is read whole
            }
        }
        if (wasLost)
            tell([](LibraryListener &listener) { emit listener.back(); });
        readChanges(); // what was missed meanwhile
    }

    void lose(const QString &reason)
    {
        m_probe.stop();
        // Said once a streak, also when the library was never reached: a room that cannot
        // follow the others must not stay silent about it.
        if (m_failedTries == 0)
            qCWarning(lcListener).noquote() << reason;
        if (m_failedTries == 0 && m_reached)
            tell([reason](LibraryListener &listener) { emit listener.lost(reason); });
        m_reached = false;
        m_store->disconnect();
        m_retry.start(backoffDelay(m_failedTries++, QRandomGenerator::global()->generateDouble()));
    }

    void readSoon()
    {
        if (m_readPending)
            return;
        m_readPending = true;
        // The notifications of one burst are read at once.
        QMetaObject::invokeMethod(this, [this] { readChanges(); }, Qt::QueuedConnection);
    }

    void readChanges()
    {
        m_readPending = false;
        if (!m_reached)
            return;
        std::optional<LibraryChanges> changes;
        try {
            changes = m_store->changesSince(m_seen, [this](qint64 seq) { return m_own->contains(seq); });
            if (!changes) {
                // Read whole from the next change on; what came before is in that reading.
                m_seen = m_store->latestChange();
                return tell([](LibraryListener &listener) { emit listener.readWhole(); });
            }
        } catch (const AppError &error) {
            // A library whose log this role may not read is read whole at each change.
            if (m_store->isConnected())
                return tell([](LibraryListener &listener) { emit listener.readWhole(); });
            return lose(error.message());
        }
        if (changes->upTo <= m_seen)
            return;
        m_seen = changes->upTo;
        m_own->forgetUpTo(m_seen);
        if (!changes->isEmpty())
            tell([c = *changes](LibraryListener &listener) { emit listener.changed(c); });
    }

    // Also what brings changes whose notice was missed, as when the connection was made
    // again by a statement in between.
    void probe()
    {
        try {
            if (m_store->latestChange() > m_seen)
                readChanges();
        } catch (const AppError &error) {
            if (!m_store->isConnected())
                lose(error.message());
        }
    }

    LibraryListener &m_listener;
    std::shared_ptr<OwnChanges> m_own;
    std::unique_ptr<LibraryStore> m_store;
    qint64 m_seen = -1;
    bool m_reached = false;
    bool m_readPending = false;
    int m_failedTries = 0;
    QTimer m_retry{this};
    QTimer m_probe{this};
};

LibraryListener::LibraryListener(std::shared_ptr<OwnChanges> own, QObject *parent)
    : QObject(parent), m_own(std::move(own))
{
    m_thread.setObjectName(QStringLiteral("library listener"));
}

namespace {

// The listeners still running. An exit from inside the event loop (a lost display)
// destroys the SQL module's statics while the window's objects live on: the listening
// threads are stopped first, by a handler registered once a connection has made them.
std::mutex liveMutex;
std::set<LibraryListener *> live;

void stopAtExit(LibraryListener *listener)
{
    static std::once_flag registered;
    std::call_once(registered, [] {
        std::atexit([] {
            std::lock_guard lock(liveMutex);
            for (LibraryListener *running : live)
                running->stop();
        });
    });
    std::lock_guard lock(liveMutex);
    live.insert(listener);
}

} // namespace

LibraryListener::~LibraryListener()
{
    {
        std::lock_guard lock(liveMutex);
        live.erase(this);
    }
    stop();
}

void LibraryListener::stop()
{
    if (!m_thread.isRunning())
        return;
    // Deleted on its thread, where its connection was made.
    ListeningEar *ear = m_ear.exchange(nullptr);
    QMetaObject::invokeMethod(ear, [ear] { delete ear; }, Qt::BlockingQueuedConnection);
    m_thread.quit();
    m_thread.wait();
}

void LibraryListener::listen(const LibraryLocation &location, qint64 seen)
{
    if (m_listening)
        return;
    m_listening = true;
    stopAtExit(this);
    auto *ear = new ListeningEar(*this, m_own);
    ear->moveToThread(&m_thread);
    m_thread.start();
    QMetaObject::invokeMethod(ear, [ear, location, seen] { ear->begin(location, seen); }, Qt::QueuedConnection);
    m_ear = ear;
}

void LibraryListener::showing(qint64 seen)
{
    if (ListeningEar *ear = m_ear)
        QMetaObject::invokeMethod(ear, [ear, seen] { ear->showing(seen); }, Qt::QueuedConnection);
}

void LibraryListener::run(std::function<void(LibraryStore &)> job)
{
    if (ListeningEar *ear = m_ear)
        QMetaObject::invokeMethod(ear, [ear, job = std::move(job)] { ear->run(job); }, Qt::QueuedConnection);
}

void LibraryListener::runAndWait(const std::function<void(LibraryStore &)> &job)
{
    ListeningEar *ear = m_ear;
    if (!ear)
        throw AppError(QStringLiteral("歌曲库还没有连接"));
    std::exception_ptr failure;
    QMetaObject::invokeMethod(ear, [ear, &job, &failure] {
        ear->run([&](LibraryStore &store) {
            try {
                job(store);
            } catch (...) {
                failure = std::current_exception();
            }
        });
    }, Qt::BlockingQueuedConnection);
    if (failure)
        std::rethrow_exception(failure); // on the waiting thread, which handles it
}
