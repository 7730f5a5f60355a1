#pragma once

#include "core/ChannelChoice.h"
#include "core/LibraryChanges.h"
#include "core/RequestQueue.h"
#include "core/SongRecord.h"
#include "core/SongRows.h"
#include "library/LibraryAlias.h"
#include "library/LibraryConnection.h"
#include "library/SoundTable.h"

#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QVariantList>

#include <functional>
#include <optional>

class QSqlQuery;
struct sqlite3;

// What the playlist needs of a stored song; its row id keeps the table's order
// (append order). The other fields are read when they are asked for.

// What the song search needs of a stored song beside the playlist's name.
struct SongSummary {
    qint64 rowId = 0;
    QString singer;
    QString language;
};

// A queued request and what the queue shows of it; `stored` is false when its record is gone.
struct QueuedSong {
    qint64 rowId = 0;
    QString itemNumber;
    QString name;
    QString singer;
    bool stored = false;
    int key = 0; // the key it is to be sung in
    QString by;  // who asked, when a name came with the request
};

// The library the alias "player" names, on one LibraryConnection: play.db (SQLite) in its
// directory, or a database on a PostgreSQL server that several players share. Every
// statement is the same for both, except where LibraryDialect says otherwise.
// Every change is one statement or one transaction: when it fails, nothing of it is
// stored. Item numbers are given out under the write lock, so two players never give
// out the same one. An SQLite file is kept in write-ahead-log mode, so reads never wait
// for a writer, and a write lock that another connection holds is waited out for a
// while before a change fails. A lost connection is reported and made again by the next
// operation. Failures throw AppError with a message naming the library and the reason.
// Beside the songs it keeps what a player must not lose in a crash: the request queue of
// each player and the channel choice made for a song file. Those are no change of the
// library: other players are not told of them.
class LibraryStore : public QObject {
    Q_OBJECT
public:
    LibraryStore();
    // A library other than the one "player" names (copying one library into another).
    explicit LibraryStore(const LibraryLocation &location);
    ~LibraryStore() override;

    // Resolves the alias, connects and creates the empty table on first use. Nothing
    // when already connected. A database that cannot be used is left untouched; so is a
    // file or directory marked read-only, which is opened for reading only, and a
    // database that another program's tables are in.
    void connect();
    // Ends the connection; an open bulk transaction is rolled back.
    void disconnect();
    bool isConnected() const;
    // As LibraryConnection's: a listening store tells of others' changes; the numbers
    // of the changes this one commits go to `own`.
    void setListening(bool listening) { m_db.setListening(listening); }
    void setOwnChanges(std::shared_ptr<OwnChanges> own) { m_db.setOwnChanges(std::move(own)); }

    // The number of the last change to the songs; 0 when none is logged.
    qint64 latestChange();
    // What changed after change `after`, leaving out the changes `skip` names; nothing
    // when the room must read the library whole instead: the log was cut after `after`,
    // or more changed than is worth following one by one. Throws when the log cannot be
    // read.
    std::optional<LibraryChanges> changesSince(qint64 after, const std::function<bool(qint64)> &skip);

    // The library of the last connect, and how messages name it.
    LibraryLocation location() const;
    QString describe() const;
    // The database file of the last connect (SQLite); empty for a server.
    QString fileName() const;

    // All songs in table order: one select.
    SongRows loadEntries();
    // Every record whole, in table order.
    QList<SongRecord> loadAll();
    // Singer and language of every record, in table order, handed over one at a time so
    // a million of them are never held at once.
    void readSummaries(const std::function<void(const SongSummary &)> &take);
    // The item numbers the library's records carry.
    QSet<QString> itemNumbers();
    // Appends copies of records from another library, in one transaction under the
    // write lock: a record keeps its item number unless this library has it already,
    // then it is numbered after the highest. Everything else stays as it was, also the
    // name, unless the name is the one the directory scan made from the old number.
    struct Renumbered {
        QString from; // empty when the record had no number
        QString to;
        QString name;
    };
    struct CopyReport {
        int added = 0;
        QList<Renumbered> renumbered;
    };
    CopyReport appendCopies(QList<SongRecord> records);
    SongRecord load(qint64 rowId);
    // The record at `rowId`; nothing when no record is there (any more).
    std::optional<SongRecord> find(qint64 rowId);
    // The highest item number stored; 0 when there is none.
    int highestItemNumber();
    QList<SongRecord> findByItemNumber(const QString &itemNumber);
    qint64 insert(const SongRecord &record);
    void update(qint64 rowId, const SongRecord &record);
    // Store under the next free item number, which is given out and written in one
    // transaction under the write lock; `record` then holds the number and the display
    // name made of it.
    qint64 insertNumbered(SongRecord &record);
    void updateNumbered(qint64 rowId, SongRecord &record);
    // Many new records in one transaction under one lock, numbered one after another,
    // through one prepared statement; their row ids in order.
    QList<qint64> insertAllNumbered(QList<SongRecord> &records);
    // The same for those records whose path the library holds in no record yet (nor an
    // earlier one of `records`): the others are left out of `records`. They are looked
    // for under the same lock, so a song another player stores meanwhile is not stored
    // twice either.
    QList<qint64> insertNewNumbered(QList<SongRecord> &records);
    // Also takes the record out of every player's queue.
    void remove(qint64 rowId);
    // Also empties every player's queue; channel choices stay, they belong to files.
    void removeAll();

    // The request queue of `player`, first request first: one select. An entry whose
    // record was removed behind this store's back is kept, not `stored`.
    QList<QueuedSong> loadQueue(const QString &player);
    // Replaces the queue of `player` with `records`, in order, in one transaction. A
    // record may be queued more than once.
    void saveQueue(const QString &player, const QList<RequestQueue::Request> &requests);
    // The channel choice remembered for the song at `path`; nothing when none is.
    std::optional<ChannelChoice> rememberedChannel(const QString &path);
    void rememberChannel(const QString &path, ChannelChoice channel);
    // What is known of each song file's sound, on this store's connection.
    SoundTable sounds();
    // How often `player` has sung each song file it has sung, by the file as the
    // library names it: one select.
    QHash<QString, int> timesSung(const QString &player);
    // `player` has sung the song at `path` once more.
    void countSung(const QString &player, const QString &path);

    // One transaction around many changes (the directory scan). A failed commit rolls
    // back. Some failures (a full disk) make SQLite roll the transaction back by itself,
    // and any failure ends a PostgreSQL one: inBulk() tells whether it still runs.
    void beginBulk();
    void commitBulk();
    void rollbackBulk();
    bool inBulk() const;

    // Appends records with the item numbers and names they carry (an old song book's),
    // in one transaction; their row ids in order.
    QList<qint64> insertAllAsGiven(const QList<SongRecord> &records);

signals:
    // Another player committed a change to the library.
    void changedElsewhere();

private:
    qint64 insertRow(const SongRecord &record);
    QList<qint64> insertNumberedRows(QList<SongRecord> &records, const QString &failure);
    QSet<QString> storedPaths(const QList<SongRecord> &records, const QString &failure);
    void insertRows(const QString &table, int width, qsizetype perStatement, const QVariantList &values,
                    const QString &failure, const QString &returning = QString(),
                    const std::function<void(const QSqlQuery &)> &read = {});
    static QString insertStatement(const QString &table, int width, qsizetype rows, const QString &returning);
    void updateRow(qint64 rowId, const SongRecord &record);
    SongRows loadEntriesFrom(sqlite3 *db, const QString &sql);
    QSet<QString> itemNumbers(const QString &failure);
    void insertRecordsInto(sqlite3 *db, const QList<SongRecord> &records, QList<qint64> &rowIds,
                           const QString &failure);
    void insertQueueInto(sqlite3 *db, const QString &player, const QList<RequestQueue::Request> &requests,
                         const QString &failure);

    LibraryConnection m_db;
};
