#pragma once

#include "core/SongRecord.h"

#include <QList>
#include <QString>
#include <QVariantList>

#include <functional>

class AppError;
class QSqlQuery;
struct sqlite3;

// What the playlist needs of a stored song; its row id keeps the table's order
// (append order). The other fields are read when they are asked for.
struct SongEntry {
    qint64 rowId = 0;
    QString name;
    QString path;
};
Q_DECLARE_TYPEINFO(SongEntry, Q_RELOCATABLE_TYPE);

// One connection to the library database: play.db with the table "play" in the
// directory of the alias "player". It is also the database member the windows connect
// and disconnect; connecting only makes sure the database can be opened.
// Every change runs in one transaction: when it fails, nothing of it is stored.
// The file is kept in write-ahead-log mode, so reads never wait for a writer, and a
// write lock that another connection holds is waited out for a while before a change
// fails. Failures throw AppError with a message naming the file and SQLite's reason.
class LibraryStore {
public:
    LibraryStore();
    ~LibraryStore();
    LibraryStore(const LibraryStore &) = delete;
    LibraryStore &operator=(const LibraryStore &) = delete;

    // Resolves the alias, opens the file and creates the empty table on first use.
    // Nothing when already connected. A file that cannot be used is left untouched; so
    // is a file or directory marked read-only, which is opened for reading only.
    void connect();
    // Ends the connection; an open bulk transaction is rolled back.
    void disconnect();
    bool isConnected() const;

    // The database file of the last connect.
    QString fileName() const;

    // All songs in table order: one select.
    QList<SongEntry> loadEntries();
    SongRecord load(qint64 rowId);
    // The highest item number stored; 0 when there is none.
    int highestItemNumber();
    QList<SongRecord> findByItemNumber(const QString &itemNumber);
    qint64 insert(const SongRecord &record);
    void update(qint64 rowId, const SongRecord &record);
    void remove(qint64 rowId);
    void removeAll();

    // One transaction around many changes (the directory scan). A failed commit rolls
    // back. Some failures (a full disk) make SQLite roll the transaction back by itself:
    // inBulk() tells whether it still runs.
    void beginBulk();
    void commitBulk();
    void rollbackBulk();
    bool inBulk() const;

private:
    QSqlQuery run(const QString &sql, const QVariantList &values, const QString &failure);
    void atomically(const QString &failure, const std::function<void()> &change);
    // True when the file was opened for writing.
    bool openFile(const QString &directory);
    void ensureSchema();
    void useWriteAheadLog();
    sqlite3 *handle() const;
    AppError openError(const QString &reason) const;
    AppError operationError(const QString &failure, const QString &reason) const;

    QString m_connectionName;
    QString m_fileName;
};
