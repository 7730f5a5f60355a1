/*
 * Looks songs up by item number and keeps the rows in memory. A new number takes effect only
 * through close, setParameter and open, since open does nothing while the query is open.
 */
#include "platform/LibraryQuery.h"

#include "core/AppError.h"

LibraryQuery::LibraryQuery(LibraryStore &store) : m_store(store) {}

void LibraryQuery::close()
{
    m_open = false;
    m_rows.clear();
}

void LibraryQuery::setParameter(const QString &name, const QString &value)
{
    if (name.compare(QLatin1String("number"), Qt::CaseInsensitive) != 0)
        throw AppError(QStringLiteral("查询没有参数 %1").arg(name));
    m_number = value;
}

void LibraryQuery::open()
{
    if (m_open)
        return;
    // The connection stays between lookups (the table works on it too), so a lookup is
    // only the indexed select.
    m_store.connect();
    m_rows = m_store.findByItemNumber(m_number);
    // Set last: when connecting or selecting throws, the query stays closed and open can be tried
    // again.
    m_open = true;
}

bool LibraryQuery::isActive() const
{
    return m_open;
}

int LibraryQuery::rowCount() const
{
    return int(m_rows.size());
}

QString LibraryQuery::fieldValue(const QString &name) const
{
    const auto field = SongRules::fieldOf(name);
    // The name is checked before the rows, so an unknown field throws even when no song was found.
    if (!field)
        throw AppError(QStringLiteral("查询没有字段 %1").arg(name));
    return m_rows.isEmpty() ? QString() : m_rows.first()[*field];
}
