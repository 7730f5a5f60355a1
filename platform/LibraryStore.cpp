#include "platform/LibraryStore.h"

#include "core/AppError.h"
#include "platform/LibraryAlias.h"

#include <QDir>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlDriver>
#include <QSqlQuery>

#include <sqlite3.h>

namespace {

constexpr int SchemaVersion = 1;

const QString columns = QStringLiteral("itemno, name, language, sing, special, path");

QString reasonOf(const QSqlError &error)
{
    return error.databaseText().isEmpty() ? error.driverText() : error.databaseText();
}

// The permission bits, not access(): a file marked read-only stays read-only even for
// a user (root) whom the system would let write it.
bool markedReadOnly(const QString &path)
{
    constexpr auto writeBits = QFileDevice::WriteOwner | QFileDevice::WriteGroup
                               | QFileDevice::WriteOther;
    return !(QFileInfo(path).permissions() & writeBits);
}

QString uniqueConnectionName()
{
    static int count = 0;
    return QStringLiteral("vanto-library-%1").arg(++count);
}

SongRecord recordAt(const QSqlQuery &query, int firstColumn)
{
    SongRecord record;
    for (int field = 0; field < SongRecord::FieldCount; ++field)
        record.values[field] = query.value(firstColumn + field).toString();
    return record;
}

QVariantList valuesOf(const SongRecord &record)
{
    QVariantList values;
    // A null text would bind as NULL; the fields hold empty text instead.
    for (const QString &value : record.values)
        values << (value.isNull() ? QStringLiteral("") : value);
    return values;
}

} // namespace

LibraryStore::LibraryStore() : m_connectionName(uniqueConnectionName()) {}

LibraryStore::~LibraryStore()
{
    disconnect();
}

void LibraryStore::connect()
{
    if (isConnected())
        return;
    openFile(LibraryAlias::playerDirectory());
    try {
        ensureSchema();
    } catch (...) {
        disconnect();
        throw;
    }
}

void LibraryStore::disconnect()
{
    if (!QSqlDatabase::contains(m_connectionName))
        return;
    QSqlDatabase::database(m_connectionName, false).close();
    QSqlDatabase::removeDatabase(m_connectionName);
}

bool LibraryStore::isConnected() const
{
    return QSqlDatabase::contains(m_connectionName);
}

QString LibraryStore::fileName() const
{
    return m_fileName;
}

AppError LibraryStore::openError(const QString &reason) const
{
    return AppError(QStringLiteral("无法打开歌曲库 %1: %2").arg(QDir::toNativeSeparators(m_fileName), reason));
}

void LibraryStore::openFile(const QString &directory)
{
    m_fileName = QDir(directory).filePath(QStringLiteral("play.db"));
    if (!QFileInfo(directory).isDir())
        throw openError(QStringLiteral("目录不存在"));
    const bool exists = QFileInfo::exists(m_fileName);
    if (!exists && markedReadOnly(directory))
        throw openError(QStringLiteral("目录不可写"));
    const bool readOnly = exists && (markedReadOnly(m_fileName) || markedReadOnly(directory));

    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connectionName);
    db.setDatabaseName(m_fileName);
    db.setConnectOptions(readOnly ? QStringLiteral("QSQLITE_BUSY_TIMEOUT=2000;QSQLITE_OPEN_READONLY")
                                  : QStringLiteral("QSQLITE_BUSY_TIMEOUT=2000"));
    if (!db.open()) {
        const QString reason = reasonOf(db.lastError());
        db = QSqlDatabase();
        disconnect();
        throw openError(reason);
    }
}

void LibraryStore::ensureSchema()
{
    // Reading the version first proves the file is SQLite before anything is written.
    QSqlQuery version = run(QStringLiteral("PRAGMA user_version"), {}, QString());
    const int found = version.next() ? version.value(0).toInt() : 0;
    version.finish();
    if (found > SchemaVersion)
        throw openError(QStringLiteral("歌曲库的版本 %1 比本程序新").arg(found));
    if (found < SchemaVersion) {
        atomically(QString(), [this] {
            run(QStringLiteral("CREATE TABLE IF NOT EXISTS play ("
                               "itemno TEXT NOT NULL DEFAULT '', name TEXT NOT NULL DEFAULT '', "
                               "language TEXT NOT NULL DEFAULT '', sing TEXT NOT NULL DEFAULT '', "
                               "special TEXT NOT NULL DEFAULT '', path TEXT NOT NULL DEFAULT '')"),
                {}, QString());
            // Not unique: the song manager can give two records one number.
            run(QStringLiteral("CREATE INDEX IF NOT EXISTS play_itemno ON play (itemno)"), {},
                QString());
            run(QStringLiteral("PRAGMA user_version = %1").arg(SchemaVersion), {}, QString());
        });
    }
    run(QStringLiteral("SELECT %1 FROM play LIMIT 0").arg(columns), {}, QString());
}

// failure: the message of the operation; an empty one means "cannot open".
QSqlQuery LibraryStore::run(const QString &sql, const QVariantList &values, const QString &failure)
{
    QSqlQuery query(QSqlDatabase::database(m_connectionName, false));
    query.setForwardOnly(true);
    const bool done = query.prepare(sql) && [&] {
        for (const QVariant &value : values)
            query.addBindValue(value);
        return query.exec();
    }();
    if (!done) {
        const QString reason = reasonOf(query.lastError());
        if (failure.isEmpty())
            throw openError(reason);
        throw AppError(QStringLiteral("%1: %2").arg(failure, reason));
    }
    return query;
}

void LibraryStore::atomically(const QString &failure, const std::function<void()> &change)
{
    run(QStringLiteral("SAVEPOINT change"), {}, failure);
    try {
        change();
        run(QStringLiteral("RELEASE change"), {}, failure);
    } catch (...) {
        QSqlQuery undo(QSqlDatabase::database(m_connectionName, false));
        undo.exec(QStringLiteral("ROLLBACK TO change"));
        undo.exec(QStringLiteral("RELEASE change"));
        throw;
    }
}

QList<SongEntry> LibraryStore::loadEntries()
{
    // The playlist of a large library is read straight from SQLite's own handle: Qt
    // SQL's per-cell variants cost more than the query. Only the two fields the
    // playlist shows are read.
    const QVariant handle = QSqlDatabase::database(m_connectionName, false).driver()->handle();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0)
        throw openError(QStringLiteral("数据库驱动不是 SQLite"));
    sqlite3 *db = *static_cast<sqlite3 *const *>(handle.constData());
    sqlite3_stmt *statement = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT rowid, name, path FROM play ORDER BY rowid", -1, &statement,
                           nullptr) != SQLITE_OK)
        throw openError(QString::fromUtf8(sqlite3_errmsg(db)));
    auto text = [statement](int column) {
        const auto *bytes = reinterpret_cast<const char *>(sqlite3_column_text(statement, column));
        return QString::fromUtf8(bytes, sqlite3_column_bytes(statement, column));
    };
    QList<SongEntry> entries;
    int step;
    while ((step = sqlite3_step(statement)) == SQLITE_ROW)
        entries.append({sqlite3_column_int64(statement, 0), text(1), text(2)});
    sqlite3_finalize(statement);
    if (step != SQLITE_DONE)
        throw openError(QString::fromUtf8(sqlite3_errmsg(db)));
    return entries;
}

SongRecord LibraryStore::load(qint64 rowId)
{
    const QString failure = QStringLiteral("无法读取歌曲记录");
    QSqlQuery query = run(QStringLiteral("SELECT %1 FROM play WHERE rowid = ?").arg(columns), {rowId},
                          failure);
    if (!query.next())
        throw AppError(failure + QStringLiteral(": 这条记录已不在歌曲库中"));
    return recordAt(query, 0);
}

int LibraryStore::highestItemNumber()
{
    QSqlQuery query = run(QStringLiteral("SELECT max(CAST(itemno AS INTEGER)) FROM play"), {},
                          QStringLiteral("无法读取最大的编号"));
    return query.next() ? query.value(0).toInt() : 0;
}

QList<SongRecord> LibraryStore::findByItemNumber(const QString &itemNumber)
{
    const QString failure = QStringLiteral("无法查询歌曲 %1").arg(itemNumber);
    QSqlQuery query = run(QStringLiteral("select * from play where itemno=:number"),
                          {itemNumber.isNull() ? QStringLiteral("") : itemNumber}, failure);
    QList<SongRecord> songs;
    while (query.next())
        songs.append(recordAt(query, 0));
    if (query.lastError().isValid())
        throw AppError(QStringLiteral("%1: %2").arg(failure, reasonOf(query.lastError())));
    return songs;
}

qint64 LibraryStore::insert(const SongRecord &record)
{
    const QString failure = QStringLiteral("无法保存歌曲记录");
    // One statement: SQLite stores all of it or, on failure, nothing (also inside a bulk
    // transaction).
    return run(QStringLiteral("INSERT INTO play (%1) VALUES (?, ?, ?, ?, ?, ?)").arg(columns),
               valuesOf(record), failure)
        .lastInsertId()
        .toLongLong();
}

void LibraryStore::update(qint64 rowId, const SongRecord &record)
{
    const QString failure = QStringLiteral("无法保存歌曲记录");
    const QSqlQuery query = run(QStringLiteral("UPDATE play SET itemno = ?, name = ?, language = ?, "
                                               "sing = ?, special = ?, path = ? WHERE rowid = ?"),
                                valuesOf(record) << rowId, failure);
    if (query.numRowsAffected() != 1)
        throw AppError(failure + QStringLiteral(": 这条记录已不在歌曲库中"));
}

void LibraryStore::remove(qint64 rowId)
{
    const QString failure = QStringLiteral("无法删除歌曲记录");
    run(QStringLiteral("DELETE FROM play WHERE rowid = ?"), {rowId}, failure);
}

void LibraryStore::removeAll()
{
    const QString failure = QStringLiteral("无法清空歌单");
    run(QStringLiteral("DELETE FROM play"), {}, failure);
}

void LibraryStore::beginBulk()
{
    run(QStringLiteral("BEGIN"), {}, QStringLiteral("无法开始批量写入"));
}

void LibraryStore::commitBulk()
{
    try {
        run(QStringLiteral("COMMIT"), {}, QStringLiteral("无法提交批量写入"));
    } catch (...) {
        rollbackBulk();
        throw;
    }
}

void LibraryStore::rollbackBulk()
{
    QSqlQuery(QSqlDatabase::database(m_connectionName, false)).exec(QStringLiteral("ROLLBACK"));
}
