#pragma once

// Time and waiting for the benches that watch the screen: milliseconds between two
// moments, and running the event loop until something holds.

#include <QCoreApplication>
#include <QDeadlineTimer>

#include <chrono>

using BenchClock = std::chrono::steady_clock;

inline double msSince(BenchClock::time_point start, BenchClock::time_point end = BenchClock::now())
{
    return std::chrono::duration<double, std::milli>(end - start).count();
}

// Runs the event loop until done() holds; false after timeoutMs.
template <typename Done>
bool waitUntil(Done done, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    }
    return true;
}
