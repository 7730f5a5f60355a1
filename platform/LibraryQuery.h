#pragma once

#include "core/SongRecord.h"
#include "platform/LibraryStore.h"

#include <QList>
#include <QString>

// The lookup of a song by its item number:
// "select * from play where itemno=:number". Close, set the parameter, open; the first
// row is current. Rows are read at open, so the query holds no lock on the database
// while it stays open.
class LibraryQuery {
public:
    // The lookup works on `store`'s connection, which it shares with the table.
    explicit LibraryQuery(LibraryStore &store);
    LibraryQuery(const LibraryQuery &) = delete;
    LibraryQuery &operator=(const LibraryQuery &) = delete;

    void close();
    // Only the parameter "number" (any letter case) exists.
    void setParameter(const QString &name, const QString &value);
    void open();
    bool isActive() const;

    int rowCount() const;
    // A field of the first row; empty text when there is none.
    QString fieldValue(const QString &name) const;

private:
    LibraryStore &m_store;
    QString m_number;
    bool m_open = false;
    QList<SongRecord> m_rows;
};
