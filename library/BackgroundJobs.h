#pragma once

#include <QList>
#include <QObject>

#include <functional>

class QThread;

// Jobs that each run on a thread of their own, so a long read keeps the window
// responsive. A job hands its result back itself (a queued call to a guarded pointer);
// destroying the jobs waits for those still running.
class BackgroundJobs : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~BackgroundJobs() override;

    void start(std::function<void()> job);
    // Until every job has ended; from any thread.
    void wait();

private:
    QList<QThread *> m_threads;
};
