/*
 * Runs a cursor over the library's rows held in memory, with one pending record beside them that
 * an append or edit fills and store() writes. Moves go through settlePending(), which first stores
 * or drops the pending record and then takes in rows that became outdated. Changes are made in the
 * LibraryStore first, which throws on failure, and only then in the rows, the cached whole records
 * and the cached highest item number. Those three must stay in step: adopt() replaces the rows and
 * drops both caches, while single changes adjust them one by one.
 */
#include "library/LibraryTable.h"

#include "core/AppError.h"

#include <algorithm>

LibraryTable::LibraryTable(LibraryStore &store) : m_store(store) {}

void LibraryTable::open()
{
    if (m_open)
        return;
    m_store.connect();
    try {
        openWith(m_store.loadEntries());
    } catch (...) {
        // A failed read must not leave a connection behind a table that still counts as closed.
        m_store.disconnect();
        throw;
    }
}

void LibraryTable::openWith(SongRows rows)
{
    if (m_open)
        return;
    // Does nothing when open() has already connected; it is needed when the rows were read on
    // another connection.
    m_store.connect();
    m_rows = std::move(rows);
    m_open = true;
    m_outdated = false;
    m_current = 0;
    m_bof = true;
    m_eof = isEmpty();
    m_mode = Mode::Browse;
    m_highestItemNumber.reset();
}

void LibraryTable::close()
{
    m_store.disconnect();
    m_open = false;
    m_rows.clear();
    m_records.clear();
    m_mode = Mode::Browse;
}

bool LibraryTable::isActive() const
{
    return m_open;
}

void LibraryTable::requireOpen() const
{
    if (!m_open)
        throw AppError(QStringLiteral("歌曲表没有打开，无法执行此操作"));
}

// If post() throws, the exception leaves through here before the caller has moved its position,
// and the record stays pending.
void LibraryTable::settlePending()
{
    requireOpen();
    if (m_mode != Mode::Browse) {
        if (m_modified)
            post();
        else
            m_mode = Mode::Browse;
    }
    catchUp();
}

void LibraryTable::markOutdated()
{
    // Only sets a flag, so it can come in the middle of an edit; the rows are replaced later, in
    // Browse mode.
    m_outdated = true;
}

bool LibraryTable::isOutdated() const
{
    return m_outdated;
}

void LibraryTable::catchUp()
{
    // A pending edit is stored to the row at m_current, so the rows must not be exchanged beneath
    // it.
    if (!m_open || !m_outdated || m_mode != Mode::Browse)
        return;
    takeRows(m_store.loadEntries());
}

void LibraryTable::catchUpWith(const SongRows &rows)
{
    if (m_open && m_outdated && m_mode == Mode::Browse)
        takeRows(rows);
}

// The stored rows, read again, on the same record as far as it still exists.
void LibraryTable::takeRows(SongRows rows)
{
    // The row id is taken before adopt() replaces the rows, because positions shift. If the record
    // at index 4 now stands at index 3, the search finds it there; if it is gone, the clamped
    // position from adopt() stays.
    const qint64 current = isEmpty() ? 0 : m_rows.rowId(m_current);
    adopt(std::move(rows));
    if (const qsizetype at = m_rows.indexOfRecord(current); at >= 0)
        m_current = at;
}

const SongRows &LibraryTable::entries()
{
    requireOpen();
    catchUp();
    return m_rows;
}

void LibraryTable::first()
{
    settlePending();
    m_current = 0;
    m_bof = true;
    m_eof = isEmpty();
}

void LibraryTable::last()
{
    settlePending();
    // An empty table gives -1 here, which is raised to 0.
    m_current = std::max<qsizetype>(m_rows.size() - 1, 0);
    m_bof = isEmpty();
    m_eof = true;
}

void LibraryTable::next()
{
    settlePending();
    // On the last of three rows, index 2, the test 3 < 3 fails: the position stays at 2 and only
    // m_eof is set, so the last record remains current.
    if (m_current + 1 < m_rows.size()) {
        ++m_current;
        m_eof = false;
    } else {
        m_eof = true;
    }
    m_bof = isEmpty();
}

void LibraryTable::prior()
{
    settlePending();
    if (m_current > 0) {
        --m_current;
        m_bof = false;
    } else {
        m_bof = true;
    }
    m_eof = isEmpty();
}

bool LibraryTable::eof() const
{
    return m_eof;
}

bool LibraryTable::bof() const
{
    return m_bof;
}

void LibraryTable::append()
{
    settlePending();
    m_pending = SongRecord();
    m_modified = false;
    m_mode = Mode::Insert;
}

void LibraryTable::edit()
{
    requireOpen();
    if (m_mode != Mode::Browse)
        return;
    if (isEmpty()) {
        append();
        return;
    }
    // May read the whole record from the database; if that throws, the mode is still Browse.
    m_pending = currentRecord();
    m_modified = false;
    m_mode = Mode::Edit;
}

void LibraryTable::post()
{
    store(false);
}

int LibraryTable::appendNumberedNew(QList<SongRecord> &records)
{
    settlePending();
    // The store shortens the list, so the size is noted first: five records with two known paths
    // leave three, and 2 is returned. The row ids match the shortened list index by index.
    const qsizetype found = records.size();
    const QList<qint64> rowIds = m_store.insertNewNumbered(records);
    for (qsizetype i = 0; i < records.size(); ++i) {
        m_rows.append(rowIds.at(i), records.at(i)[SongRecord::Name], records.at(i)[SongRecord::Path]);
        m_records.insert(rowIds.at(i), records.at(i));
    }
    if (!records.isEmpty()) {
        m_current = m_rows.size() - 1;
        m_bof = m_eof = false;
        // The records are numbered upwards, so the last one has the highest number. An unknown
        // highest stays unknown and is asked for when needed.
        if (m_highestItemNumber)
            m_highestItemNumber = std::max(*m_highestItemNumber, records.last()[SongRecord::Itemno].toInt());
    }
    return int(found - records.size());
}

void LibraryTable::postNumbered()
{
    store(true);
}

void LibraryTable::store(bool numbered)
{
    requireOpen();
    if (m_mode == Mode::Insert) {
        // Works on a copy because numbering writes the number and name into it; a failure then
        // leaves m_pending untouched and the mode unchanged.
        SongRecord record = m_pending;
        const qint64 rowId = numbered ? m_store.insertNumbered(record) : m_store.insert(record);
        m_pending = record;
        // A placeholder row, which storeRow() fills at once.
        m_rows.append(rowId, {}, {});
        storeRow(rowId, m_rows.size() - 1);
    } else if (m_mode == Mode::Edit) {
        const qint64 rowId = m_rows.rowId(m_current);
        SongRecord record = m_pending;
        if (numbered)
            m_store.updateNumbered(rowId, record);
        else
            m_store.update(rowId, record);
        m_pending = record;
        storeRow(rowId, m_current);
    } else {
        return;
    }
    // The cached number can only rise here. If record 120 is edited to 50, the cache keeps 120 and
    // the next number offered is 121, which is still free.
    if (m_highestItemNumber)
        m_highestItemNumber = std::max(*m_highestItemNumber, m_pending[SongRecord::Itemno].toInt());
    m_mode = Mode::Browse;
    m_bof = m_eof = false;
}

void LibraryTable::cancel()
{
    requireOpen();
    // m_pending keeps its old content, which is not read in Browse mode; append() and edit()
    // overwrite it.
    m_mode = Mode::Browse;
    m_modified = false;
}

void LibraryTable::remove()
{
    requireOpen();
    if (m_mode == Mode::Insert) {
        m_mode = Mode::Browse;
        return;
    }
    if (isEmpty())
        throw AppError(QStringLiteral("无法删除歌曲记录: 歌曲库是空的"));
    const qint64 rowId = m_rows.rowId(m_current);
    m_store.remove(rowId);
    m_records.remove(rowId);
    // The removed record may have held the highest number, so it is asked for again.
    m_highestItemNumber.reset();
    m_rows.removeAt(m_current);
    m_mode = Mode::Browse;
    // The index stays, so the following record moves into it. Removing index 2 of three rows
    // leaves two, and the position is clamped to 1.
    m_current = std::clamp<qsizetype>(m_current, 0, std::max<qsizetype>(m_rows.size() - 1, 0));
    m_bof = m_eof = isEmpty();
}

void LibraryTable::emptyTable()
{
    if (!m_open) {
        m_store.connect();
        try {
            m_store.removeAll();
        } catch (...) {
            m_store.disconnect();
            throw;
        }
        m_store.disconnect();
        return;
    }
    m_store.removeAll();
    m_rows.clear();
    m_records.clear();
    m_current = 0;
    m_bof = m_eof = true;
    m_mode = Mode::Browse;
    m_highestItemNumber = 0;
}

int LibraryTable::recordCount() const
{
    requireOpen();
    return int(m_rows.size());
}

int LibraryTable::recordNumber() const
{
    requireOpen();
    return isEmpty() ? 0 : int(m_current + 1);
}

SongRecord::Field LibraryTable::fieldOf(const QString &name) const
{
    const auto field = SongRules::fieldOf(name);
    if (!field)
        throw AppError(QStringLiteral("歌曲表没有字段 %1").arg(name));
    return *field;
}

QString LibraryTable::fieldValue(const QString &name) const
{
    requireOpen();
    const SongRecord::Field field = fieldOf(name);
    if (m_mode != Mode::Browse)
        return m_pending[field];
    if (isEmpty())
        return QString();
    // The playlist reads only these two: they need no read of the whole record.
    if (field == SongRecord::Name)
        return m_rows.name(m_current);
    if (field == SongRecord::Path)
        return m_rows.path(m_current);
    return currentRecord()[field];
}

void LibraryTable::setFieldValue(const QString &name, const QString &value)
{
    requireOpen();
    const SongRecord::Field field = fieldOf(name);
    if (m_mode == Mode::Browse)
        throw AppError(QStringLiteral("歌曲表不在编辑状态，无法写入字段 %1").arg(name));
    m_pending[field] = SongRules::fitted(field, value);
    // Writing an unchanged value counts as well, so the next move will store the record.
    m_modified = true;
}

// Reserves nothing: postNumbered() has the store give out the number when it saves, so another
// player may have taken this one by then.
int LibraryTable::nextItemNumber() const
{
    requireOpen();
    if (!m_highestItemNumber)
        m_highestItemNumber = m_store.highestItemNumber();
    return *m_highestItemNumber + 1;
}

void LibraryTable::beginBulk()
{
    requireOpen();
    m_store.beginBulk();
}

void LibraryTable::commitBulk()
{
    requireOpen();
    try {
        m_store.commitBulk();
    } catch (...) {
        // Rows added in memory during the transaction may no longer be stored, so they are read
        // again before the error is passed on.
        reload();
        throw;
    }
}

void LibraryTable::rollbackBulk()
{
    requireOpen();
    m_store.rollbackBulk();
    reload();
}

bool LibraryTable::inBulk() const
{
    requireOpen();
    return m_store.inBulk();
}

// Back to what is stored, on the same position as far as it still exists.
void LibraryTable::reload()
{
    // Unlike takeRows(), this keeps the index and does not look for the same record.
    adopt(m_store.loadEntries());
}

void LibraryTable::adopt(SongRows rows)
{
    m_rows = std::move(rows);
    m_outdated = false;
    m_records.clear();
    m_current = std::clamp<qsizetype>(m_current, 0, std::max<qsizetype>(m_rows.size() - 1, 0));
    m_bof = m_eof = isEmpty();
    m_highestItemNumber.reset();
}

// Needs a non-empty table. The reference points into m_records, so use or copy it before that
// cache changes.
const SongRecord &LibraryTable::currentRecord() const
{
    const qint64 rowId = m_rows.rowId(m_current);
    auto found = m_records.find(rowId);
    if (found == m_records.end())
        found = m_records.insert(rowId, m_store.load(rowId));
    return *found;
}

// The pending record, just stored under rowId, becomes the row at `at` and current.
void LibraryTable::storeRow(qint64 rowId, qsizetype at)
{
    // Name and path come from m_pending after saving, since numbering may have changed the name.
    m_rows.replace(at, rowId, m_pending[SongRecord::Name], m_pending[SongRecord::Path]);
    m_records.insert(rowId, m_pending);
    m_current = at;
}

QSet<QString> LibraryTable::itemNumbers() const
{
    requireOpen();
    // Asked of the database, because the rows in memory carry only name and path.
    return m_store.itemNumbers();
}

void LibraryTable::appendAsGiven(const QList<SongRecord> &records)
{
    settlePending();
    const QList<qint64> rowIds = m_store.insertAllAsGiven(records);
    // Only what the playlist shows is kept: the other fields are read when asked for.
    for (qsizetype i = 0; i < records.size(); ++i)
        m_rows.append(rowIds.at(i), records.at(i)[SongRecord::Name], records.at(i)[SongRecord::Path]);
    if (!records.isEmpty()) {
        m_current = m_rows.size() - 1;
        m_bof = m_eof = false;
        // Given numbers may come in any order, so the last record need not have the highest.
        m_highestItemNumber.reset();
    }
}
