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

const QString firstLogLine = QStringLiteral("INSERT INTO library_log (cut) SELECT 0 WHERE NOT EXISTS (SELECT 1 FROM library_log)");

// One trigger for each kind of change; none while the transaction logs its changes as one.
QString sqliteTrigger(const QString &name, const QString &event, const QString &row)
{
    return QStringLiteral("CREATE TRIGGER IF NOT EXISTS %1 AFTER %2 ON play WHEN NOT (SELECT bulk FROM library_log) "
                          "BEGIN INSERT INTO library_change (record) VALUES (%3.rowid); END")
        .arg(name, event, row);
}

// The server logs a statement's rows at once, from its transition table.
QStringList postgresqlTrigger(const QString &name, const QString &event, const QString &rows)
{
    return {QStringLiteral("CREATE OR REPLACE TRIGGER %1 AFTER %2 ON play REFERENCING %3 TABLE AS changed_rows "
                           "FOR EACH STATEMENT EXECUTE FUNCTION vanto_log_change()")
                .arg(name, event, rows)};
}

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
    {
        // Numbers never given out twice, also after the log is cut.
        QStringLiteral("CREATE TABLE IF NOT EXISTS library_change (seq INTEGER PRIMARY KEY AUTOINCREMENT, "
                       "record INTEGER NOT NULL)"),
        QStringLiteral("CREATE TABLE IF NOT EXISTS library_log (cut INTEGER NOT NULL DEFAULT 0, "
                       "bulk INTEGER NOT NULL DEFAULT 0)"),
        firstLogLine,
        sqliteTrigger(QStringLiteral("play_added"), QStringLiteral("INSERT"), QStringLiteral("NEW")),
        sqliteTrigger(QStringLiteral("play_changed"), QStringLiteral("UPDATE"), QStringLiteral("NEW")),
        sqliteTrigger(QStringLiteral("play_removed"), QStringLiteral("DELETE"), QStringLiteral("OLD")),
    },
    QStringLiteral("UPDATE library_log SET bulk = %1"),
    QStringLiteral("1"),
    QStringLiteral("0"),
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
    QStringList{
        QStringLiteral("CREATE TABLE IF NOT EXISTS library_change (seq BIGINT GENERATED ALWAYS AS IDENTITY "
                       "PRIMARY KEY, record BIGINT NOT NULL)"),
        QStringLiteral("CREATE TABLE IF NOT EXISTS library_log (cut BIGINT NOT NULL DEFAULT 0, "
                       "bulk BOOLEAN NOT NULL DEFAULT false)"),
        firstLogLine,
        QStringLiteral("CREATE OR REPLACE FUNCTION vanto_log_change() RETURNS trigger LANGUAGE plpgsql AS $$ "
                       "BEGIN IF NOT (SELECT bulk FROM library_log LIMIT 1) THEN "
                       "INSERT INTO library_change (record) SELECT id FROM changed_rows ORDER BY id; END IF; "
                       "RETURN NULL; END $$"),
    } + postgresqlTrigger(QStringLiteral("play_added"), QStringLiteral("INSERT"), QStringLiteral("NEW"))
        + postgresqlTrigger(QStringLiteral("play_changed"), QStringLiteral("UPDATE"), QStringLiteral("NEW"))
        + postgresqlTrigger(QStringLiteral("play_removed"), QStringLiteral("DELETE"), QStringLiteral("OLD")),
    QStringLiteral("UPDATE library_log SET bulk = %1"),
    QStringLiteral("true"),
    QStringLiteral("false"),
    true,
};

} // namespace

const LibraryDialect &LibraryDialect::of(LibraryLocation::Driver driver)
{
    return driver == LibraryLocation::Driver::PostgreSQL ? postgresql : sqlite;
}
