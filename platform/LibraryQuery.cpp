#include "platform/LibraryQuery.h"

#include "core/AppError.h"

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
    // The connection stays between lookups, so a lookup is only the indexed select. A
    // lookup that fails lets the file go, as a table that cannot open does.
    m_store.connect();
    try {
        m_rows = m_store.findByItemNumber(m_number);
    } catch (...) {
        m_store.disconnect();
        throw;
    }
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
    if (!field)
        throw AppError(QStringLiteral("查询没有字段 %1").arg(name));
    return m_rows.isEmpty() ? QString() : m_rows.first()[*field];
}
