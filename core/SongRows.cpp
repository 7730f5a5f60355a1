#include "core/SongRows.h"

#include "core/AppError.h"

#include <limits>

QStringView SongRows::name(qsizetype row) const
{
    const Row &r = m_rows.at(row);
    return QStringView(m_text).sliced(r.start, r.nameLength);
}

QStringView SongRows::path(qsizetype row) const
{
    const Row &r = m_rows.at(row);
    return QStringView(m_text).sliced(qsizetype(r.start) + r.nameLength, r.pathLength);
}

qsizetype SongRows::nameCharacters() const
{
    qsizetype characters = 0;
    for (const Row &row : m_rows)
        characters += row.nameLength;
    return characters;
}

QList<qint64> SongRows::records() const
{
    QList<qint64> records;
    records.reserve(m_rows.size());
    for (const Row &row : m_rows)
        records.append(row.rowId);
    return records;
}

qsizetype SongRows::indexOfRecord(qint64 rowId) const
{
    for (qsizetype i = 0; i < m_rows.size(); ++i) {
        if (m_rows.at(i).rowId == rowId)
            return i;
    }
    return -1;
}

SongRows::Row SongRows::stored(qint64 rowId, QStringView name, QStringView path)
{
    constexpr qsizetype limit = std::numeric_limits<quint32>::max();
    if (m_text.size() + name.size() + path.size() > limit)
        throw AppError(QStringLiteral("歌曲库太大，播放列表放不下"));
    // Far beyond a file name or a path (4,096 bytes): a name or path this long is cut.
    constexpr qsizetype longest = std::numeric_limits<quint16>::max();
    name.truncate(std::min(name.size(), longest));
    path.truncate(std::min(path.size(), longest));
    const Row row{rowId, quint32(m_text.size()), quint16(name.size()), quint16(path.size())};
    m_text.append(name);
    m_text.append(path);
    return row;
}

void SongRows::append(qint64 rowId, QStringView name, QStringView path)
{
    m_rows.append(stored(rowId, name, path));
}

void SongRows::replace(qsizetype row, qint64 rowId, QStringView name, QStringView path)
{
    m_rows[row] = stored(rowId, name, path);
}

void SongRows::insert(qsizetype row, qint64 rowId, QStringView name, QStringView path)
{
    m_rows.insert(row, stored(rowId, name, path));
}

void SongRows::removeAt(qsizetype row)
{
    m_rows.removeAt(row);
}

void SongRows::clear()
{
    m_rows.clear();
    m_text.clear();
}
