#pragma once

#include "library/LibraryAlias.h"

#include <QObject>
#include <QString>
#include <QVariantList>

#include <functional>
#include <memory>
#include <optional>

class AppError;
class OwnChanges;
class QSqlQuery;
class QTimer;
struct LibraryDialect;
struct sqlite3;

// One connection to a library's database, SQLite file or PostgreSQL server: connecting
// (and making the schema on first use), statements whose failures name the library and
// the reason, transactions under the write lock, and the notice of changes other
// connections commit. A lost server connection is made again by the next statement.
class LibraryConnection : public QObject {
    Q_OBJECT
public:
    LibraryConnection();
    // A library other than the one "player" names.
    explicit LibraryConnection(const LibraryLocation &location);
    ~LibraryConnection() override;

    // Whether this connection hears of other connections' changes (changedElsewhere):
    // a room's listening connection does; set before connect().
    void setListening(bool listening) { m_listening = listening; }
    // Where the numbers of the library changes this connection commits are noted, so
    // that the room does not hear its own changes back as news.
    void setOwnChanges(std::shared_ptr<OwnChanges> own) { m_own = std::move(own); }

    // Changes to more songs than this at once are logged as one "much changed": a room
    // reads the library again rather than so many changes.
    static constexpr qsizetype LoggedChangesAtOnce = 256;
    // How many changes the log keeps; a room further behind reads the library again.
    static constexpr qint64 ChangesKept = 10000;

    // Resolves the alias, connects and creates the empty tables on first use. Nothing
    // when already connected. A database that cannot be used is left untouched; so is a
    // file or directory marked read-only, which is opened for reading only, and a
    // database that another program's tables are in.
    void connect();
    // Ends the connection; an open bulk transaction is rolled back.
    void disconnect();
    bool isConnected() const;
    LibraryLocation location() const { return m_location; }
    QString describe() const;
    // The database file of the last connect (SQLite); empty for a server.
    QString fileName() const;
    // The connected library's SQL; a connection not yet made is made first.
    const LibraryDialect &dialect();
    // SQLite's own handle of a connected SQLite library; null for a server or when not connected.
    sqlite3 *sqliteHandle() const;
    // Why the last call on SQLite's own handle failed, as a user reads it.
    static QString sqliteReason(sqlite3 *db);

    // failure: the message of the operation; an empty one means "cannot open".
    QSqlQuery run(const QString &sql, const QVariantList &values, const QString &failure);
    QSqlQuery prepared(const QString &sql, const QString &failure);
    void execute(QSqlQuery &query, const QVariantList &values, const QString &failure);
    [[noreturn]] void fail(const QSqlQuery &query, const QString &failure);
    AppError openError(const QString &reason) const;
    AppError operationError(const QString &failure, const QString &reason) const;

    // What a transaction writes: the library, whose item numbers it may give out and of
    // which other connections are told, or what one player keeps beside it, or the
    // tables themselves (under the library's lock, as two rooms may make them at once).
    enum class Writes { Library, PlayerState, Schema };
    // Runs `change` in one transaction under the write lock; inside a bulk transaction
    // it is part of that one.
    void transaction(const QString &failure, const std::function<void()> &change,
                     Writes writes = Writes::Library);
    // Within a library transaction: `write` changes `songs` records; more than
    // LoggedChangesAtOnce are logged as one "much changed".
    void writeSongs(qsizetype songs, const QString &failure, const std::function<void()> &write);
    // Within a library transaction: `write` removes every record, logged as "emptied".
    void emptySongs(const QString &failure, const std::function<void()> &write);
    // The number of the last change the log holds; 0 when none.
    qint64 latestChange(const QString &failure);

    // One transaction around many changes. A failed commit rolls back. Some failures (a
    // full disk) make SQLite roll the transaction back by itself, and any failure ends a
    // PostgreSQL one: inBulk() tells whether it still runs.
    void beginBulk();
    void commitBulk();
    void rollbackBulk();
    bool inBulk() const;

signals:
    // Another connection committed a change to the library.
    void changedElsewhere();

private:
    QSqlQuery runOnce(const QString &sql, const QVariantList &values, const QString &failure);
    void beginWriting(const QString &failure, Writes writes = Writes::Library);
    void commitWriting(const QString &failure, Writes writes);
    void announceChange(const QString &failure);
    void cutLog(const QString &failure);
    void logAsOne(qint64 marker, const QString &failure, const std::function<void()> &write);
    void open();
    void openFile();
    void openServer();
    void ensureSchema(bool writable);
    void useWriteAheadLog();
    void watchForChanges();
    void checkChangeCounter();

    QString m_connectionName;
    std::optional<LibraryLocation> m_fixedLocation;
    LibraryLocation m_location;
    const LibraryDialect *m_dialect;
    bool m_inTransaction = false; // a transaction of ours runs (a change or a bulk one)
    bool m_lost = false;          // the server ended the connection
    QTimer *m_changePoll = nullptr;
    qint64 m_changeCounter = -1;
    bool m_listening = false;
    std::shared_ptr<OwnChanges> m_own;
    qint64 m_changesBefore = -1; // the last change logged when this transaction began
};
