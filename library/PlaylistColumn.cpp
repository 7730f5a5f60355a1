/*
 * Feeds one of two texts of each song row to Qt views through a pointer aimed either at rows owned
 * elsewhere or at the column's own. follow() aims it outward; append() and clear() bring it back
 * to the own rows. While following, the rows' owner brackets every change with aboutToTake() and
 * stepTaken(), which turn the step into the begin and end calls that Qt's model protocol demands.
 */
#include "library/PlaylistColumn.h"

PlaylistColumn::PlaylistColumn(Field field, QObject *parent) : QAbstractListModel(parent), m_field(field) {}

void PlaylistColumn::follow(const SongRows *rows)
{
    // The pointer is kept, not the rows, so they must outlive the following.
    beginResetModel();
    m_own.clear();
    m_rows = rows;
    endResetModel();
}

void PlaylistColumn::aboutToTake(const PlaylistEdit &step)
{
    switch (step.kind) {
    case PlaylistEdit::Kind::Clear:
        beginResetModel();
        break;
    case PlaylistEdit::Kind::Remove:
        beginRemoveRows({}, int(step.at), int(step.at));
        break;
    case PlaylistEdit::Kind::Insert:
        beginInsertRows({}, int(step.at), int(step.at));
        break;
    // No row moves, so there is nothing to announce until stepTaken() can report the new text.
    case PlaylistEdit::Kind::Replace:
        break;
    }
}

void PlaylistColumn::stepTaken(const PlaylistEdit &step)
{
    switch (step.kind) {
    case PlaylistEdit::Kind::Clear:
        endResetModel();
        break;
    case PlaylistEdit::Kind::Remove:
        endRemoveRows();
        break;
    case PlaylistEdit::Kind::Insert:
        endInsertRows();
        break;
    case PlaylistEdit::Kind::Replace:
        emit dataChanged(index(int(step.at)), index(int(step.at)));
        break;
    }
}

QString PlaylistColumn::line(qsizetype row) const
{
    return m_field == Field::Name ? m_rows->name(row) : m_rows->path(row);
}

QString PlaylistColumn::text(int row) const
{
    return row >= 0 && row < m_rows->size() ? line(row) : QString();
}

int PlaylistColumn::indexOf(QStringView text) const
{
    return int(m_field == Field::Name ? m_rows->indexOfName(text) : m_rows->indexOfPath(text));
}

QStringList PlaylistColumn::stringList() const
{
    QStringList lines;
    lines.reserve(m_rows->size());
    for (qsizetype i = 0; i < m_rows->size(); ++i)
        lines.append(line(i));
    return lines;
}

void PlaylistColumn::append(const QStringList &lines)
{
    if (lines.isEmpty())
        return;
    const int first = int(m_rows->size());
    // The range is inclusive: two lines after three rows announce 3 to 4. An empty list would give
    // an end before its start, hence the return above.
    beginInsertRows({}, first, first + int(lines.size()) - 1);
    // Following ends here: the rows shown so far are copied, keeping their count and so the range
    // just announced.
    if (m_rows != &m_own) {
        m_own = *m_rows; // filled by hand from here on
        m_rows = &m_own;
    }
    for (const QString &line : lines) {
        if (m_field == Field::Name)
            m_own.append(0, line, {});
        else
            m_own.append(0, {}, line);
    }
    endInsertRows();
}

void PlaylistColumn::clear()
{
    beginResetModel();
    m_own.clear();
    m_rows = &m_own;
    endResetModel();
}

int PlaylistColumn::rowCount(const QModelIndex &parent) const
{
    // Rows of a list have no children, so a valid parent counts none.
    return parent.isValid() ? 0 : int(m_rows->size());
}

QVariant PlaylistColumn::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.parent().isValid() || index.row() >= m_rows->size()
        || (role != Qt::DisplayRole && role != Qt::EditRole))
        return {};
    return line(index.row());
}
