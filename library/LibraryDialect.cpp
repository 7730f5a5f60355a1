#include "library/LibraryDialect.h"

namespace {

const QString fields = QStringLiteral(
    "itemno TEXT NOT NULL DEFAULT '', name TEXT NOT NULL DEFAULT '', "
    "language TEXT NOT NULL DEFAULT '', sing TEXT NOT NULL DEFAULT '', "
    "special TEXT NOT NULL DEFAULT '', path TEXT NOT NULL DEFAULT ''");

// An entry names its record by the order column. No foreign key: a record removed by
// another program leaves its entries, which the queue shows as gone.
const QString queueTable = QStringLiteral(
    "CREATE TABLE IF NOT EXISTS queue_entry (player TEXT NOT NULL, position INTEGER NOT NULL, "
    "record BIGINT NOT NULL, key_shift INTEGER NOT NULL DEFAULT 0, requested_by TEXT NOT NULL DEFAULT '', "
    "PRIMARY KEY (player, position))");

const LibraryDialect sqlite{
    QStringLiteral("QSQLITE"),
    QStringLiteral("rowid"),
    QStringLiteral("CREATE TABLE IF NOT EXISTS play (%1)").arg(fields),
    // Kept in the order of its key: a queue is rewritten at each change, and a table
    // without a separate row id writes it in half the time.
    queueTable + QStringLiteral(" WITHOUT ROWID"),
    QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table'"),
    QString(),
    QString(),
    QStringLiteral("PRAGMA user_version"),
    {QStringLiteral("PRAGMA user_version = %1")},
    // Taken at BEGIN: a transaction that first read and then wrote could not wait for
    // another writer and would fail at once.
    QStringLiteral("BEGIN IMMEDIATE"),
    QString(),
    // Text that is no number counts as 0, as CAST makes it.
    QStringLiteral("SELECT max(CAST(itemno AS INTEGER)) FROM play"),
    QString(),
    QString(),
    QStringLiteral("PRAGMA data_version"),
    false,
};

const LibraryDialect postgresql{
    QStringLiteral("QPSQL"),
    QStringLiteral("id"),
    QStringLiteral("CREATE TABLE IF NOT EXISTS play (id BIGINT GENERATED ALWAYS AS IDENTITY "
                   "PRIMARY KEY, %1)")
        .arg(fields),
    queueTable,
    // Not information_schema, which leaves out what the role has no rights on.
    QStringLiteral("SELECT c.relname FROM pg_catalog.pg_class c "
                   "JOIN pg_catalog.pg_namespace n ON n.oid = c.relnamespace "
                   "WHERE n.nspname = current_schema() AND c.relkind IN ('r', 'p', 'v', 'm', 'f')"),
    QStringLiteral("SELECT current_user, current_schema(), string_agg(c.relname, ', ' ORDER BY c.relname) "
                   "FROM pg_catalog.pg_class c JOIN pg_catalog.pg_namespace n ON n.oid = c.relnamespace "
                   "WHERE n.nspname = current_schema() "
                   "AND c.relname IN ('play', 'vanto_schema', 'queue_entry', 'channel_choice') "
                   "AND NOT has_table_privilege(c.oid, 'SELECT')"),
    QStringLiteral("vanto_schema"),
    QStringLiteral("SELECT max(version) FROM vanto_schema"),
    {QStringLiteral("CREATE TABLE IF NOT EXISTS vanto_schema (version INTEGER NOT NULL)"),
     QStringLiteral("DELETE FROM vanto_schema"),
     QStringLiteral("INSERT INTO vanto_schema (version) VALUES (%1)")},
    QStringLiteral("BEGIN"),
    // One key for the library of every player on the server; released at commit.
    QStringLiteral("SELECT pg_advisory_xact_lock(7365426)"),
    QStringLiteral("SELECT max(CAST(itemno AS BIGINT)) FROM play WHERE itemno ~ '^[0-9]{1,18}$'"),
    QStringLiteral("vanto_library"),
    QStringLiteral("NOTIFY vanto_library"),
    QString(),
    true,
};

} // namespace

const LibraryDialect &LibraryDialect::of(LibraryLocation::Driver driver)
{
    return driver == LibraryLocation::Driver::PostgreSQL ? postgresql : sqlite;
}
