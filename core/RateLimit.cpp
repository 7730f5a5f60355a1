#include "core/RateLimit.h"

bool RateLimit::allow(const QString &client, qint64 nowMs)
{
    // Clients gone quiet are forgotten, so the table stays as small as the room.
    if (m_times.size() > 4 * 1024)
        m_times.removeIf([&](const auto &entry) { return entry.value().isEmpty() || entry.value().last() <= nowMs - m_windowMs; });
    QList<qint64> &times = m_times[client];
    while (!times.isEmpty() && times.first() <= nowMs - m_windowMs)
        times.removeFirst();
    if (times.size() >= m_count)
        return false;
    times.append(nowMs);
    return true;
}
