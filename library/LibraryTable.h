#pragma once

#include "core/SongRecord.h"
#include "library/LibraryStore.h"

#include <QHash>
#include <QList>
#include <QString>

#include <optional>

// The library table as the song manager and the playlist use it: a current record,
// moves, a pending record (appended or edited) that post stores, and fields by name.
// The open table's rows stay in memory in table order (name and path read by one
// select at open, the other fields of a record when first asked for); every change
// goes to the database first and reaches the rows only when it was stored, so a
// failed change leaves both as they were. Operations on a closed table throw AppError.
class LibraryTable {
public:
    // The table works on `store`'s connection.
    explicit LibraryTable(LibraryStore &store);
    LibraryTable(const LibraryTable &) = delete;
    LibraryTable &operator=(const LibraryTable &) = delete;

    // Nothing when already open; a table just opened stands on its first record.
    void open();
    // The same with the rows read elsewhere (on another connection, off the GUI thread).
    void openWith(SongRows rows);
    // Discards a pending record and rolls back an unfinished bulk transaction.
    void close();
    bool isActive() const;

    // Each move first posts a pending modified record (an unmodified one is discarded);
    // when that post fails the move does not happen.
    void first();
    void last();
    void next();
    void prior();
    // At the end: after last(), after next() from the last record, and on an empty table.
    bool eof() const;
    // At the start: after open and first(), after prior() from the first record, and
    // on an empty table.
    bool bof() const;

    // Begins a new record, stored after the last one when posted.
    void append();
    // Edit mode on the current record; on an empty table begins a new record instead.
    void edit();
    // Stores the pending record, which then is current; on failure it stays pending.
    void post();
    // Appends those of `records` whose path the library holds in no record yet (the
    // directory scan) in one transaction, numbered one after another under the write lock
    // (and named after their numbers); all of them or, on failure, none. The others are
    // left out of `records`; how many were left out. The last one is then current.
    int appendNumberedNew(QList<SongRecord> &records);
    // The same under the next free item number, given out under the write lock so that
    // another player saving at the same moment never gets it too; the record is named
    // after its number (the song manager's save).
    void postNumbered();
    // Discards a pending record, appended or edited; the stored rows stay as they are.
    void cancel();
    // Removes the current record; the following one (or the new last one) becomes
    // current. With a new record pending it only discards that record. Throws on an
    // empty table.
    void remove();
    // Removes all records; works on a closed table as well.
    void emptyTable();

    // Stored records (a pending new one is not counted).
    int recordCount() const;
    // 1-based position of the current record; 0 on an empty table.
    int recordNumber() const;

    // Names match without regard to case. Reads the pending record while there is one;
    // empty text on an empty table.
    QString fieldValue(const QString &name) const;
    // Only with a pending record; the value is cut to the field's size.
    void setFieldValue(const QString &name, const QString &value);

    // Another player changed the library: the rows are read again at the next move
    // (or entries()), once no record is pending.
    void markOutdated();
    bool isOutdated() const;
    // An outdated table with no record pending takes `rows`, read elsewhere since it was
    // marked, and stays on its record as far as that still exists; otherwise nothing.
    void catchUpWith(const SongRows &rows);
    // The stored records in table order (caught up first when that can be).
    const SongRows &entries();

    // One more than the highest item number stored, so a new number is never taken.
    int nextItemNumber() const;

    // Changes between begin and commit go in one transaction (the directory scan);
    // a failed commit and a rollback bring the rows back to what is stored. inBulk()
    // tells whether the transaction still runs: after some failures (a full disk)
    // SQLite has rolled it back by itself.
    void beginBulk();
    void commitBulk();
    void rollbackBulk();
    bool inBulk() const;

    // The item numbers of the stored records.
    QSet<QString> itemNumbers() const;
    // Appends records as they are, their item numbers and names included (an old song
    // book's), in one transaction; all of them or, on failure, none. The last one is
    // then current.
    void appendAsGiven(const QList<SongRecord> &records);

private:
    enum class Mode { Browse, Edit, Insert };

    void requireOpen() const;
    void store(bool numbered);
    void settlePending();
    void catchUp();
    void reload();
    void adopt(SongRows rows);
    void takeRows(SongRows rows);
    const SongRecord &currentRecord() const;
    void storeRow(qint64 rowId, qsizetype at);
    bool isEmpty() const { return m_rows.isEmpty(); }
    SongRecord::Field fieldOf(const QString &name) const;

    LibraryStore &m_store;
    bool m_open = false;
    bool m_outdated = false;
    SongRows m_rows;
    // Whole records read so far, by row id.
    mutable QHash<qint64, SongRecord> m_records;
    qsizetype m_current = 0;
    bool m_bof = true;
    bool m_eof = true;
    Mode m_mode = Mode::Browse;
    SongRecord m_pending;
    bool m_modified = false;
    // The highest stored item number, asked again when it may have gone.
    mutable std::optional<int> m_highestItemNumber;
};
