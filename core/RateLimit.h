#pragma once

#include <QHash>
#include <QList>
#include <QString>

// At most `count` actions of one client within any `windowMs`: a client that asks more
// often is refused until its oldest action falls out of the window. The time is passed
// in, so the rule runs without a clock.
class RateLimit {
public:
    RateLimit(int count, qint64 windowMs) : m_count(count), m_windowMs(windowMs) {}

    // Whether `client` may act at `nowMs`; an action allowed is counted.
    bool allow(const QString &client, qint64 nowMs);

private:
    int m_count;
    qint64 m_windowMs;
    QHash<QString, QList<qint64>> m_times; // per client, oldest first
};
