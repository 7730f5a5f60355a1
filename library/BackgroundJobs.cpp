/*
 * Gives each job its own QThread, kept in m_threads until its end is handled.
 */
#include "library/BackgroundJobs.h"

#include <QThread>

BackgroundJobs::~BackgroundJobs()
{
    wait();
    qDeleteAll(m_threads);
}

void BackgroundJobs::wait()
{
    for (QThread *thread : std::as_const(m_threads))
        thread->wait();
}

void BackgroundJobs::start(std::function<void()> job)
{
    QThread *thread = QThread::create(std::move(job));
    m_threads.append(thread);
    // With `this` as context, the list is changed on this object's thread, not the job's.
    connect(thread, &QThread::finished, this, [this, thread] {
        m_threads.removeOne(thread);
        thread->deleteLater();
    });
    thread->start();
}
