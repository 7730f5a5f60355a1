#include "platform/Library.h"

Library::Library() : Table1(Database1), Query1(Database1)
{
    connect(&Database1, &LibraryStore::changedElsewhere, this, [this] {
        // The song manager's table reads the change at its next move.
        Table1.markOutdated();
        emit changedElsewhere();
    });
}

void Library::LoadPlaylist()
{
    m_names.setStringList({});
    m_paths.setStringList({});
    m_records.clear();
    Database1.connect();
    Table1.open();
    // The table's rows, so a first load is one select; while a record is being entered
    // in an outdated table they stay as they are, and the list is read afresh.
    const QList<SongEntry> &rows = Table1.entries();
    loadEntries(Table1.isOutdated() ? Database1.loadEntries() : rows);
    // The table is left where a walk through all of it ends: at its last record.
    Table1.last();
}

void Library::loadEntries(const QList<SongEntry> &entries)
{
    QStringList names, paths;
    names.reserve(entries.size());
    paths.reserve(entries.size());
    m_records.reserve(entries.size());
    for (const SongEntry &entry : entries) {
        names.append(entry.name);
        paths.append(entry.path);
        m_records.append(entry.rowId);
    }
    // Filled in one go: a large library would otherwise redraw the list per entry.
    m_names.setStringList(names);
    m_paths.setStringList(paths);
    emit playlistLoaded();
}

qint64 Library::playlistRecord(int index) const
{
    return index >= 0 && index < m_records.size() ? m_records.at(index) : 0;
}

int Library::playlistIndexOf(qint64 rowId) const
{
    return rowId == 0 ? -1 : int(m_records.indexOf(rowId));
}
