#pragma once

#include "core/LibraryChanges.h"
#include "library/LibraryAlias.h"

#include <QObject>
#include <QThread>

#include <atomic>
#include <functional>
#include <memory>

class LibraryStore;
class ListeningEar;

// A room's second connection to its library, on a thread of its own: it hears of the
// changes other rooms commit, reads what changed since the last change the room shows,
// and does the room's reading in the background (the whole playlist, the search index's
// summaries), so a room never holds more than this and its working connection. A lost
// server is tried again after a growing wait with jitter, and once back the room asks
// for what it missed.
class LibraryListener : public QObject {
    Q_OBJECT
public:
    explicit LibraryListener(std::shared_ptr<OwnChanges> own, QObject *parent = nullptr);
    ~LibraryListener() override;

    // Listens to the library at `location` for changes after `seen`; nothing when it
    // listens already.
    void listen(const LibraryLocation &location, qint64 seen);
    bool isListening() const { return m_listening; }
    // Ends the listening thread; nothing when it does not run.
    void stop();
    // The room shows the library as of change `seen` now, having read it whole.
    void showing(qint64 seen);
    // Runs `job` on the listening thread with its store, connected when it can be (the
    // job's statements connect it otherwise); the job hands back its result itself. A job
    // runs after the ones asked for before it.
    void run(std::function<void(LibraryStore &)> job);
    // The same, from a thread that may wait (never the window's): returns once it ran,
    // throwing what the job threw.
    void runAndWait(const std::function<void(LibraryStore &)> &job);

signals:
    // Others changed the library (queued to this object's thread).
    void changed(const LibraryChanges &changes);
    // More changed than is followed one by one: the room reads the library whole.
    void readWhole();
    // The server was lost; it is tried again in the background.
    void lost(const QString &reason);
    // It answers again (and what was missed is being read).
    void back();

private:
    QThread m_thread;
    std::atomic<ListeningEar *> m_ear = nullptr; // read by threads that wait for a job
    std::shared_ptr<OwnChanges> m_own;
    bool m_listening = false;
};
