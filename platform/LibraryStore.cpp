#include "platform/LibraryStore.h"

#include "core/AppError.h"
#include "platform/LibraryAlias.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlDriver>
#include <QSqlQuery>

#include <sqlite3.h>

namespace {

constexpr int SchemaVersion = 1;
// A write lock another connection holds is waited out this long before it is reported.
constexpr int BusyTimeoutMs = 2000;

const QString columns = QStringLiteral("itemno, name, language, sing, special, path");

// SQLite's own message, after what it means for the user when that is not plain.
QString reasonText(int code, const QString &message)
{
    QString meaning;
    switch (code & 0xff) { // the primary code of an extended one
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        meaning = QStringLiteral("歌曲库正被另一个程序写入，等候 %1 秒后仍未释放").arg(BusyTimeoutMs / 1000);
        break;
    case SQLITE_FULL:
        meaning = QStringLiteral("磁盘已满");
        break;
    case SQLITE_READONLY:
        meaning = QStringLiteral("歌曲库只读");
        break;
    case SQLITE_IOERR:
        meaning = QStringLiteral("读写磁盘出错");
        break;
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
        meaning = QStringLiteral("歌曲库文件已损坏");
        break;
    default:
        return message;
    }
    return QStringLiteral("%1 (%2)").arg(meaning, message);
}

QString reasonOf(const QSqlError &error)
{
    const QString message = error.databaseText().isEmpty() ? error.driverText() : error.databaseText();
    return reasonText(error.nativeErrorCode().toInt(), message);
}

QString reasonOf(sqlite3 *db)
{
    return reasonText(sqlite3_extended_errcode(db), QString::fromUtf8(sqlite3_errmsg(db)));
}

// The permission bits, not access(): a file marked read-only stays read-only even for
// a user (root) whom the system would let write it.
bool markedReadOnly(const QString &path)
{
    constexpr auto writeBits = QFileDevice::WriteOwner | QFileDevice::WriteGroup
                               | QFileDevice::WriteOther;
    return !(QFileInfo(path).permissions() & writeBits);
}

// A file in write-ahead-log mode whose log holds nothing: the file alone is the whole
// library. Bytes 18 and 19 of the header are 2 in that mode.
bool completeWithoutLog(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray header = file.read(20);
    return header.size() == 20 && header.startsWith("SQLite format 3") && header[18] == 2
           && header[19] == 2 && QFileInfo(path + QStringLiteral("-wal")).size() == 0;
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
    const bool writable = openFile(LibraryAlias::playerDirectory());
    try {
        ensureSchema();
        if (writable)
            useWriteAheadLog();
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

AppError LibraryStore::operationError(const QString &failure, const QString &reason) const
{
    return AppError(QStringLiteral("%1（歌曲库 %2）: %3")
                        .arg(failure, QDir::toNativeSeparators(m_fileName), reason));
}

bool LibraryStore::openFile(const QString &directory)
{
    m_fileName = QDir(directory).filePath(QStringLiteral("play.db"));
    if (!QFileInfo(directory).isDir())
        throw openError(QStringLiteral("目录不存在"));
    const bool exists = QFileInfo::exists(m_fileName);
    if (!exists && markedReadOnly(directory))
        throw openError(QStringLiteral("目录不可写"));
    const bool readOnly = exists && (markedReadOnly(m_fileName) || markedReadOnly(directory));

    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connectionName);
    QStringList options{QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(BusyTimeoutMs)};
    if (readOnly)
        options << QStringLiteral("QSQLITE_OPEN_READONLY");
    if (readOnly && completeWithoutLog(m_fileName)) {
        // Read as it is: a log and its index would otherwise be created beside a file
        // marked read-only (and cannot be in a read-only directory).
        QUrl url = QUrl::fromLocalFile(m_fileName);
        url.setQuery(QStringLiteral("immutable=1"));
        db.setDatabaseName(QString::fromUtf8(url.toEncoded()));
        options << QStringLiteral("QSQLITE_OPEN_URI");
    } else {
        db.setDatabaseName(m_fileName);
    }
    db.setConnectOptions(options.join(QLatin1Char(';')));
    if (!db.open()) {
        const QString reason = reasonOf(db.lastError());
        db = QSqlDatabase();
        disconnect();
        throw openError(reason);
    }
    return !readOnly;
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

// Readers then never wait for a writer, and a writer waits for another one (the busy
// timeout) instead of failing at once. The mode stays with the file; switching rewrites
// its header, so only a file that has proved sound is switched. When another
// connection keeps the switch from happening, the file keeps its mode until a later
// open.
void LibraryStore::useWriteAheadLog()
{
    QSqlQuery mode = run(QStringLiteral("PRAGMA journal_mode"), {}, QString());
    if (mode.next() && mode.value(0).toString() == QLatin1String("wal"))
        return;
    mode.finish();
    QSqlQuery check = run(QStringLiteral("PRAGMA quick_check(1)"), {}, QString());
    const QString verdict = check.next() ? check.value(0).toString() : QString();
    check.finish();
    if (verdict != QLatin1String("ok"))
        throw openError(QStringLiteral("歌曲库文件已损坏 (%1)").arg(verdict));
    QSqlQuery(QSqlDatabase::database(m_connectionName, false)).exec(QStringLiteral("PRAGMA journal_mode=WAL"));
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
        throw operationError(failure, reason);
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
    sqlite3 *db = handle();
    sqlite3_stmt *statement = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT rowid, name, path FROM play ORDER BY rowid", -1, &statement,
                           nullptr) != SQLITE_OK)
        throw openError(reasonOf(db));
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
        throw openError(reasonOf(db));
    return entries;
}

sqlite3 *LibraryStore::handle() const
{
    const QVariant handle = QSqlDatabase::database(m_connectionName, false).driver()->handle();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0)
        throw openError(QStringLiteral("数据库驱动不是 SQLite"));
    return *static_cast<sqlite3 *const *>(handle.constData());
}

SongRecord LibraryStore::load(qint64 rowId)
{
    const QString failure = QStringLiteral("无法读取歌曲记录");
    QSqlQuery query = run(QStringLiteral("SELECT %1 FROM play WHERE rowid = ?").arg(columns), {rowId},
                          failure);
    if (!query.next())
        throw operationError(failure, QStringLiteral("这条记录已不在歌曲库中"));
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
        throw operationError(failure, reasonOf(query.lastError()));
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
        throw operationError(failure, QStringLiteral("这条记录已不在歌曲库中"));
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
    // The write lock is taken (or waited for) now: a transaction that first read and
    // then wrote could not wait for another writer and would fail at once.
    run(QStringLiteral("BEGIN IMMEDIATE"), {}, QStringLiteral("无法开始批量写入"));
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

bool LibraryStore::inBulk() const
{
    return isConnected() && !sqlite3_get_autocommit(handle());
}

void LibraryStore::rollbackBulk()
{
    QSqlQuery(QSqlDatabase::database(m_connectionName, false)).exec(QStringLiteral("ROLLBACK"));
}
