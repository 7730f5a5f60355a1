#include "platform/LibraryStore.h"

#include "core/AppError.h"
#include "platform/LibraryAlias.h"
#include "platform/LibraryDialect.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QTimer>
#include <QUrl>

#include <sqlite3.h>

#include <algorithm>
#include <atomic>

namespace {

// 2: the request queues and channel choices beside the songs. 3: the paths indexed, so
// that a scan finds the songs the library holds already.
constexpr int SchemaVersion = 3;
// A write lock another connection holds is waited out this long before it is reported.
constexpr int BusyTimeoutMs = 2000;
// Rows one INSERT of many records carries (6 values a row, well within both limits).
constexpr qsizetype RowsPerInsert = 200;
// Rows one INSERT of queue entries carries. Qt hands SQLite named parameters, which it
// finds each by a search through those before it: a statement costs about the square of
// its values, and 1,000 entries take two fifths less work in statements of 50 rows than
// in statements of 200.
constexpr qsizetype QueueRowsPerInsert = 50;
// Rows one INSERT of imported records carries: a tenth of a 100,000-record import's
// time went to finding parameters by name in statements of 200 rows (see above).
constexpr qsizetype ImportRowsPerInsert = 50;
// Paths one lookup of stored paths carries.
constexpr qsizetype PathsPerLookup = 200;
// How often an SQLite file is asked whether another player changed it.
constexpr int ChangePollMs = 1000;

const QString columns = QStringLiteral("itemno, name, language, sing, special, path");
const QString placeholders = QStringLiteral("?, ?, ?, ?, ?, ?");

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

// A statement on SQLite's own handle, finalized however its user leaves; reason() says
// why the last call on the handle failed.
class NativeStatement {
public:
    NativeStatement(sqlite3 *db, const QByteArray &sql) : m_db(db)
    {
        m_prepared = sqlite3_prepare_v2(db, sql.constData(), int(sql.size()), &m_statement, nullptr) == SQLITE_OK;
    }
    ~NativeStatement() { sqlite3_finalize(m_statement); }
    NativeStatement(const NativeStatement &) = delete;
    NativeStatement &operator=(const NativeStatement &) = delete;

    bool isPrepared() const { return m_prepared; }
    sqlite3_stmt *get() const { return m_statement; }
    QString reason() const
    {
        return reasonText(sqlite3_extended_errcode(m_db), QString::fromUtf8(sqlite3_errmsg(m_db)));
    }

private:
    sqlite3 *m_db;
    sqlite3_stmt *m_statement = nullptr;
    bool m_prepared = false;
};

// The server's message, after what it means when that is not plain. Its SQLSTATE tells
// most; a failed connection carries none, so its text is read too.
QString serverReasonText(const QString &state, const QString &message)
{
    QString meaning;
    if (state == QLatin1String("42501"))
        meaning = QStringLiteral("这个用户没有写入歌曲库的权限");
    else if (state.startsWith(QLatin1String("08")) || state.startsWith(QLatin1String("57P")))
        meaning = QStringLiteral("与歌曲库服务器的连接断开了，下次操作时会重新连接");
    else if (state == QLatin1String("53100"))
        meaning = QStringLiteral("服务器磁盘已满");
    else if (message.contains(QLatin1String("password authentication failed"))
             || message.contains(QLatin1String("no password supplied")))
        meaning = QStringLiteral("用户名或密码不对（密码写在 ~/.pgpass 或 PGPASSFILE 指定的文件里）");
    else if (message.contains(QLatin1String("Is the server running"))
             || message.contains(QLatin1String("could not connect"))
             || message.contains(QLatin1String("timeout expired")))
        meaning = QStringLiteral("服务器没有应答");
    else
        return message;
    return QStringLiteral("%1 (%2)").arg(meaning, message);
}

QString reasonOf(const QSqlError &error, LibraryLocation::Driver driver)
{
    const QString message = (error.databaseText().isEmpty() ? error.driverText() : error.databaseText()).trimmed();
    if (driver == LibraryLocation::Driver::PostgreSQL)
        return serverReasonText(error.nativeErrorCode(), message);
    return reasonText(error.nativeErrorCode().toInt(), message);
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

// Stores are made on several threads at once (the playlist's readers, the search index,
// the song manager's jobs).
QString uniqueConnectionName()
{
    static std::atomic<int> count = 0;
    return QStringLiteral("vanto-library-%1").arg(++count);
}

// The number and the display name a record is saved under.
void number(SongRecord &record, int itemNumber)
{
    record[SongRecord::Itemno] = SongRules::itemNumberText(itemNumber);
    record[SongRecord::Name] = SongRules::displayName(record[SongRecord::Itemno], record[SongRecord::Path]);
}

SongRecord recordAt(const QSqlQuery &query, int firstColumn)
{
    SongRecord record;
    for (int field = 0; field < SongRecord::FieldCount; ++field)
        record.values[field] = query.value(firstColumn + field).toString();
    return record;
}

// A null text would bind as NULL; the text columns hold empty text instead.
QString bound(const QString &text)
{
    return text.isNull() ? QStringLiteral("") : text;
}

QVariantList valuesOf(const SongRecord &record)
{
    QVariantList values;
    for (const QString &value : record.values)
        values << bound(value);
    return values;
}

} // namespace

LibraryStore::LibraryStore()
    : m_connectionName(uniqueConnectionName()),
      m_dialect(&LibraryDialect::of(LibraryLocation::Driver::SQLite))
{
}

LibraryStore::LibraryStore(const LibraryLocation &location) : LibraryStore()
{
    m_fixedLocation = location;
}

LibraryStore::~LibraryStore()
{
    disconnect();
}

void LibraryStore::connect()
{
    if (isConnected())
        return;
    if (QSqlDatabase::contains(m_connectionName))
        disconnect(); // a connection that was lost
    m_location = m_fixedLocation ? *m_fixedLocation : LibraryAlias::player();
    m_dialect = &LibraryDialect::of(m_location.driver);
    try {
        open();
    } catch (...) {
        disconnect();
        throw;
    }
}

void LibraryStore::open()
{
    if (m_location.driver == LibraryLocation::Driver::PostgreSQL) {
        openServer();
        ensureSchema(true);
    } else {
        openFile();
    }
    watchForChanges();
}

void LibraryStore::disconnect()
{
    delete m_changePoll;
    m_changePoll = nullptr;
    m_changeCounter = -1;
    m_inTransaction = false;
    m_lost = false;
    if (!QSqlDatabase::contains(m_connectionName))
        return;
    QSqlDatabase::database(m_connectionName, false).close();
    QSqlDatabase::removeDatabase(m_connectionName);
}

bool LibraryStore::isConnected() const
{
    return !m_lost && QSqlDatabase::contains(m_connectionName);
}

QString LibraryStore::describe() const
{
    return m_location.describe();
}

QString LibraryStore::fileName() const
{
    if (m_location.driver != LibraryLocation::Driver::SQLite || m_location.directory.isEmpty())
        return QString();
    return QDir(m_location.directory).filePath(QStringLiteral("play.db"));
}

AppError LibraryStore::openError(const QString &reason) const
{
    if (m_location.driver == LibraryLocation::Driver::PostgreSQL)
        return AppError(QStringLiteral("无法连接歌曲库服务器 %1: %2").arg(describe(), reason));
    return AppError(QStringLiteral("无法打开歌曲库 %1: %2").arg(describe(), reason));
}

AppError LibraryStore::operationError(const QString &failure, const QString &reason) const
{
    return AppError(QStringLiteral("%1（歌曲库 %2）: %3").arg(failure, describe(), reason));
}

void LibraryStore::openFile()
{
    const QString directory = m_location.directory;
    const QString file = fileName();
    if (!QFileInfo(directory).isDir())
        throw openError(QStringLiteral("目录不存在"));
    const bool exists = QFileInfo::exists(file);
    if (!exists && markedReadOnly(directory))
        throw openError(QStringLiteral("目录不可写"));
    const bool readOnly = exists && (markedReadOnly(file) || markedReadOnly(directory));

    QSqlDatabase db = QSqlDatabase::addDatabase(m_dialect->qtDriver, m_connectionName);
    QStringList options{QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(BusyTimeoutMs)};
    if (readOnly)
        options << QStringLiteral("QSQLITE_OPEN_READONLY");
    if (readOnly && completeWithoutLog(file)) {
        // Read as it is: a log and its index would otherwise be created beside a file
        // marked read-only (and cannot be in a read-only directory).
        QUrl url = QUrl::fromLocalFile(file);
        url.setQuery(QStringLiteral("immutable=1"));
        db.setDatabaseName(QString::fromUtf8(url.toEncoded()));
        options << QStringLiteral("QSQLITE_OPEN_URI");
    } else {
        db.setDatabaseName(file);
    }
    db.setConnectOptions(options.join(QLatin1Char(';')));
    if (!db.open()) {
        const QString reason = reasonOf(db.lastError(), m_location.driver);
        db = QSqlDatabase();
        throw openError(reason);
    }
    db = QSqlDatabase();
    ensureSchema(!readOnly);
    if (!readOnly)
        useWriteAheadLog();
}

void LibraryStore::openServer()
{
    QSqlDatabase db = QSqlDatabase::addDatabase(m_dialect->qtDriver, m_connectionName);
    if (!db.isValid()) {
        db = QSqlDatabase();
        throw openError(QStringLiteral("没有安装 Qt 的 PostgreSQL 驱动（Debian 软件包 libqt6sql6-psql）"));
    }
    // The keywords go to libpq as they are; the password comes from its own file.
    db.setConnectOptions(m_location.connectOptions);
    if (!db.open()) {
        const QString reason = reasonOf(db.lastError(), m_location.driver);
        db = QSqlDatabase();
        throw openError(reason);
    }
}

// writable: false for a file marked read-only, which is read as it is: an older library
// lacks only what is kept beside the songs, and that fails when it is asked for.
void LibraryStore::ensureSchema(bool writable)
{
    // Reading first proves the database is one before anything is written.
    QStringList tables;
    {
        QSqlQuery list = run(m_dialect->listTables, {}, QString());
        while (list.next())
            tables << list.value(0).toString();
    }
    if (!m_dialect->unreadableTables.isEmpty()) {
        QSqlQuery rights = run(m_dialect->unreadableTables, {}, QString());
        if (rights.next() && rights.value(1).isNull())
            throw openError(QStringLiteral("用户 %1 不能使用歌曲库所在的模式；数据库管理员可以执行 GRANT USAGE ON SCHEMA public TO %1;")
                                .arg(rights.value(0).toString()));
        if (!rights.value(2).isNull())
            throw openError(QStringLiteral("用户 %1 没有读取歌曲库的权限（表 %2）；数据库管理员可以执行 GRANT SELECT ON %2 TO %1;")
                                .arg(rights.value(0).toString(), rights.value(2).toString()));
    }
    int found = 0;
    if (m_dialect->versionTable.isEmpty() || tables.contains(m_dialect->versionTable)) {
        QSqlQuery version = run(m_dialect->readVersion, {}, QString());
        found = version.next() ? version.value(0).toInt() : 0;
    }
    if (found > SchemaVersion)
        throw openError(QStringLiteral("歌曲库的版本 %1 比本程序新").arg(found));
    if (found == 0 && !tables.isEmpty())
        throw openError(QStringLiteral("这个数据库属于别的程序（已有表 %1），不是歌曲库").arg(tables.join(QStringLiteral(", "))));
    // Every statement leaves alone what is there already: one step from any older version.
    if (found < SchemaVersion && (found == 0 || writable)) {
        transaction(QString(), [this] {
            run(m_dialect->createTable, {}, QString());
            // Not unique: the song manager can give two records one number.
            run(QStringLiteral("CREATE INDEX IF NOT EXISTS play_itemno ON play (itemno)"), {}, QString());
            // Not unique either: a song added by hand may name a file the library has.
            run(QStringLiteral("CREATE INDEX IF NOT EXISTS play_path ON play (path)"), {}, QString());
            run(m_dialect->createQueueTable, {}, QString());
            run(QStringLiteral("CREATE TABLE IF NOT EXISTS channel_choice (path TEXT PRIMARY KEY, "
                               "channel INTEGER NOT NULL CHECK (channel BETWEEN 4 AND 7))"),
                {}, QString());
            for (const QString &statement : m_dialect->writeVersion)
                run(statement.contains(QLatin1String("%1")) ? statement.arg(SchemaVersion) : statement, {},
                    QString());
        });
    }
    run(QStringLiteral("SELECT %1, %2 FROM play WHERE 1 = 0").arg(m_dialect->orderColumn, columns), {},
        QString());
}

// Readers then never wait for a writer, and a writer waits for another one (the busy
// timeout) instead of failing at once. The mode stays with the file; switching rewrites
// its header, so only a file that has proved sound is switched. When another
// connection keeps the switch from happening, the file keeps its mode until a later
// open.
void LibraryStore::useWriteAheadLog()
{
    {
        QSqlQuery mode = run(QStringLiteral("PRAGMA journal_mode"), {}, QString());
        if (mode.next() && mode.value(0).toString() == QLatin1String("wal"))
            return;
    }
    QString verdict;
    {
        QSqlQuery check = run(QStringLiteral("PRAGMA quick_check(1)"), {}, QString());
        verdict = check.next() ? check.value(0).toString() : QString();
    }
    if (verdict != QLatin1String("ok"))
        throw openError(QStringLiteral("歌曲库文件已损坏 (%1)").arg(verdict));
    QSqlQuery(QSqlDatabase::database(m_connectionName, false)).exec(QStringLiteral("PRAGMA journal_mode=WAL"));
}

// Another player's changes: a server tells of them; an SQLite file is asked once a
// second whether another connection has committed since.
void LibraryStore::watchForChanges()
{
    if (!m_dialect->changeChannel.isEmpty()) {
        QSqlDriver *driver = QSqlDatabase::database(m_connectionName, false).driver();
        QObject::connect(driver, &QSqlDriver::notification, this,
                         [this](const QString &, QSqlDriver::NotificationSource source, const QVariant &) {
                             if (source == QSqlDriver::OtherSource)
                                 emit changedElsewhere();
                         });
        driver->subscribeToNotification(m_dialect->changeChannel);
    }
    if (!m_dialect->changeCounter.isEmpty()) {
        m_changePoll = new QTimer(this);
        m_changePoll->setInterval(ChangePollMs);
        QObject::connect(m_changePoll, &QTimer::timeout, this, &LibraryStore::checkChangeCounter);
        m_changePoll->start();
        checkChangeCounter();
    }
}

void LibraryStore::checkChangeCounter()
{
    if (!isConnected())
        return;
    qint64 counter = -1;
    {
        QSqlQuery query(QSqlDatabase::database(m_connectionName, false));
        if (query.exec(m_dialect->changeCounter) && query.next())
            counter = query.value(0).toLongLong();
    }
    const bool changed = m_changeCounter >= 0 && counter >= 0 && counter != m_changeCounter;
    if (counter >= 0)
        m_changeCounter = counter;
    if (changed)
        emit changedElsewhere();
}

// failure: the message of the operation; an empty one means "cannot open".
QSqlQuery LibraryStore::run(const QString &sql, const QVariantList &values, const QString &failure)
{
    // A connection that was lost is made again by the next operation.
    if (!QSqlDatabase::contains(m_connectionName) || m_lost)
        connect();
    QSqlQuery query = prepared(values.isEmpty() ? QString() : sql, failure);
    if (values.isEmpty()) {
        // Without values the statement runs as it is: a server cannot prepare BEGIN,
        // NOTIFY and the like.
        if (!query.exec(sql))
            fail(query, failure);
        return query;
    }
    execute(query, values, failure);
    return query;
}

QSqlQuery LibraryStore::prepared(const QString &sql, const QString &failure)
{
    QSqlQuery query(QSqlDatabase::database(m_connectionName, false));
    query.setForwardOnly(true);
    if (!sql.isEmpty() && !query.prepare(sql))
        fail(query, failure);
    return query;
}

void LibraryStore::execute(QSqlQuery &query, const QVariantList &values, const QString &failure)
{
    for (int i = 0; i < values.size(); ++i)
        query.bindValue(i, values.at(i));
    if (!query.exec())
        fail(query, failure);
}

void LibraryStore::fail(const QSqlQuery &query, const QString &failure)
{
    const QString reason = reasonOf(query.lastError(), m_location.driver);
    const QString state = query.lastError().nativeErrorCode();
    if (m_location.driver == LibraryLocation::Driver::PostgreSQL) {
        const bool lost = !QSqlDatabase::database(m_connectionName, false).isOpen()
                          || state.startsWith(QLatin1String("08")) || state.startsWith(QLatin1String("57P"));
        if (lost)
            m_lost = true; // given up and made again by the next operation
        else if (m_inTransaction && m_dialect->failureEndsTransaction)
            QSqlQuery(QSqlDatabase::database(m_connectionName, false)).exec(QStringLiteral("ROLLBACK"));
        m_inTransaction = false;
    }
    throw failure.isEmpty() ? openError(reason) : operationError(failure, reason);
}

// Runs `change` in one transaction under the write lock; inside a bulk transaction it
// is part of that one.
void LibraryStore::transaction(const QString &failure, const std::function<void()> &change, Writes writes)
{
    if (m_inTransaction) {
        change();
        return;
    }
    beginWriting(failure, writes);
    try {
        change();
        if (writes == Writes::Library)
            announceChange(failure);
        run(QStringLiteral("COMMIT"), {}, failure);
        m_inTransaction = false;
    } catch (...) {
        rollbackBulk();
        throw;
    }
}

void LibraryStore::beginWriting(const QString &failure, Writes writes)
{
    const LibraryDialect &sql = dialect();
    run(sql.beginWrite, {}, failure);
    m_inTransaction = true;
    // A player's own state need not wait for another player's long scan.
    if (writes == Writes::Library && !sql.lockItemNumbers.isEmpty())
        run(sql.lockItemNumbers, {}, failure);
}

void LibraryStore::announceChange(const QString &failure)
{
    const LibraryDialect &sql = dialect();
    if (!sql.announceChange.isEmpty())
        run(sql.announceChange, {}, failure);
}

const LibraryDialect &LibraryStore::dialect()
{
    // The dialect is the connected library's: a store not yet connected connects first.
    if (!isConnected())
        connect();
    return *m_dialect;
}

SongRows LibraryStore::loadEntries()
{
    // Only the two fields the playlist shows are read.
    const QString sql = QStringLiteral("SELECT %1, name, path FROM play ORDER BY %1").arg(dialect().orderColumn);
    if (sqlite3 *db = sqliteHandle())
        return loadEntriesFrom(db, sql);
    QSqlQuery query = run(sql, {}, QString());
    SongRows entries;
    while (query.next())
        entries.append(query.value(0).toLongLong(), query.value(1).toString(), query.value(2).toString());
    if (query.lastError().isValid())
        fail(query, QString());
    return entries;
}

// The playlist of a large SQLite library is read straight from SQLite's own handle: Qt
// SQL's per-cell variants cost three times the query itself.
SongRows LibraryStore::loadEntriesFrom(sqlite3 *db, const QString &sql)
{
    NativeStatement statement(db, sql.toUtf8());
    if (!statement.isPrepared())
        throw openError(statement.reason());
    auto text = [&statement](int column) {
        const auto *bytes = reinterpret_cast<const char *>(sqlite3_column_text(statement.get(), column));
        return QString::fromUtf8(bytes, sqlite3_column_bytes(statement.get(), column));
    };
    SongRows entries;
    int step;
    while ((step = sqlite3_step(statement.get())) == SQLITE_ROW)
        entries.append(sqlite3_column_int64(statement.get(), 0), text(1), text(2));
    if (step != SQLITE_DONE)
        throw openError(statement.reason());
    return entries;
}

// An old song book's records, on SQLite through its own handle: with Qt SQL, binding
// and looking up the parameters of many-row statements took half of an import.
void LibraryStore::insertRecordsInto(sqlite3 *db, const QList<SongRecord> &records, QList<qint64> &rowIds,
                                     const QString &failure)
{
    NativeStatement statement(db, QStringLiteral("INSERT INTO play (%1) VALUES (%2)").arg(columns, placeholders).toUtf8());
    if (!statement.isPrepared())
        throw operationError(failure, statement.reason());
    for (const SongRecord &record : records) {
        for (int field = 0; field < SongRecord::FieldCount; ++field) {
            const QByteArray text = record.values[field].toUtf8();
            sqlite3_bind_text(statement.get(), field + 1, text.constData(), int(text.size()), SQLITE_TRANSIENT);
        }
        if (sqlite3_step(statement.get()) != SQLITE_DONE)
            throw operationError(failure, statement.reason());
        rowIds.append(sqlite3_last_insert_rowid(db));
        sqlite3_reset(statement.get());
    }
}

// A queue is stored at each change of it: on SQLite through its own handle, one small
// statement stepped per request, since preparing and binding through Qt SQL costs more
// than the writing.
void LibraryStore::insertQueueInto(sqlite3 *db, const QString &player, const QList<qint64> &records,
                                   const QString &failure)
{
    NativeStatement statement(db, "INSERT INTO queue_entry (player, position, record) VALUES (?, ?, ?)");
    if (!statement.isPrepared())
        throw operationError(failure, statement.reason());
    const QByteArray name = player.toUtf8();
    for (qsizetype position = 0; position < records.size(); ++position) {
        sqlite3_bind_text(statement.get(), 1, name.constData(), int(name.size()), SQLITE_STATIC);
        sqlite3_bind_int64(statement.get(), 2, position);
        sqlite3_bind_int64(statement.get(), 3, records.at(position));
        if (sqlite3_step(statement.get()) != SQLITE_DONE)
            throw operationError(failure, statement.reason());
        sqlite3_reset(statement.get());
    }
}

sqlite3 *LibraryStore::sqliteHandle() const
{
    if (!isConnected())
        return nullptr;
    const QVariant handle = QSqlDatabase::database(m_connectionName, false).driver()->handle();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0)
        return nullptr;
    return *static_cast<sqlite3 *const *>(handle.constData());
}

QList<SongRecord> LibraryStore::loadAll()
{
    QSqlQuery query = run(QStringLiteral("SELECT %1 FROM play ORDER BY %2").arg(columns, dialect().orderColumn),
                          {}, QStringLiteral("无法读取歌曲库"));
    QList<SongRecord> records;
    while (query.next())
        records.append(recordAt(query, 0));
    if (query.lastError().isValid())
        fail(query, QStringLiteral("无法读取歌曲库"));
    return records;
}

void LibraryStore::readSummaries(const std::function<void(const SongSummary &)> &take)
{
    const QString failure = QStringLiteral("无法读取歌曲库");
    QSqlQuery query = run(QStringLiteral("SELECT %1, sing, language FROM play ORDER BY %1")
                              .arg(dialect().orderColumn),
                          {}, failure);
    while (query.next())
        take({query.value(0).toLongLong(), query.value(1).toString(), query.value(2).toString()});
    if (query.lastError().isValid())
        fail(query, failure);
}

QSet<QString> LibraryStore::itemNumbers(const QString &failure)
{
    QSet<QString> numbers;
    QSqlQuery query = run(QStringLiteral("SELECT itemno FROM play"), {}, failure);
    while (query.next())
        numbers.insert(query.value(0).toString());
    if (query.lastError().isValid())
        fail(query, failure);
    return numbers;
}

QSet<QString> LibraryStore::itemNumbers()
{
    return itemNumbers(QStringLiteral("无法读取歌曲库"));
}

LibraryStore::CopyReport LibraryStore::appendCopies(QList<SongRecord> records)
{
    const QString failure = QStringLiteral("无法复制歌曲记录");
    CopyReport report;
    transaction(failure, [&] {
        report = {};
        QSet<QString> taken = itemNumbers(failure);
        int next = highestItemNumber();
        QSqlQuery insert = prepared(QStringLiteral("INSERT INTO play (%1) VALUES (%2)").arg(columns, placeholders),
                                    failure);
        for (SongRecord &record : records) {
            const QString number = record[SongRecord::Itemno];
            if (number.isEmpty() || taken.contains(number)) {
                // A name the scan made from the old number follows the new one.
                if (record[SongRecord::Name] == SongRules::displayName(number, record[SongRecord::Path]))
                    ::number(record, ++next);
                else
                    record[SongRecord::Itemno] = SongRules::itemNumberText(++next);
                report.renumbered.append({number, record[SongRecord::Itemno], record[SongRecord::Name]});
            } else {
                next = qMax(next, number.toInt());
            }
            taken.insert(record[SongRecord::Itemno]);
            execute(insert, valuesOf(record), failure);
        }
        report.added = int(records.size());
    });
    return report;
}

SongRecord LibraryStore::load(qint64 rowId)
{
    const std::optional<SongRecord> record = find(rowId);
    if (!record)
        throw operationError(QStringLiteral("无法读取歌曲记录"), QStringLiteral("这条记录已不在歌曲库中"));
    return *record;
}

std::optional<SongRecord> LibraryStore::find(qint64 rowId)
{
    const QString failure = QStringLiteral("无法读取歌曲记录");
    QSqlQuery query = run(QStringLiteral("SELECT %1 FROM play WHERE %2 = ?").arg(columns, dialect().orderColumn),
                          {rowId}, failure);
    if (query.next())
        return recordAt(query, 0);
    if (query.lastError().isValid())
        fail(query, failure);
    return std::nullopt;
}

int LibraryStore::highestItemNumber()
{
    QSqlQuery query = run(dialect().highestItemNumber, {}, QStringLiteral("无法读取最大的编号"));
    return query.next() ? query.value(0).toInt() : 0;
}

QList<SongRecord> LibraryStore::findByItemNumber(const QString &itemNumber)
{
    const QString failure = QStringLiteral("无法查询歌曲 %1").arg(itemNumber);
    QSqlQuery query = run(QStringLiteral("SELECT %1 FROM play WHERE itemno = ?").arg(columns),
                          {bound(itemNumber)}, failure);
    QList<SongRecord> songs;
    while (query.next())
        songs.append(recordAt(query, 0));
    if (query.lastError().isValid())
        fail(query, failure);
    return songs;
}

qint64 LibraryStore::insert(const SongRecord &record)
{
    qint64 rowId = 0;
    transaction(QStringLiteral("无法保存歌曲记录"), [&] { rowId = insertRow(record); });
    return rowId;
}

qint64 LibraryStore::insertRow(const SongRecord &record)
{
    const QString failure = QStringLiteral("无法保存歌曲记录");
    QSqlQuery query = run(QStringLiteral("INSERT INTO play (%1) VALUES (%2) RETURNING %3")
                              .arg(columns, placeholders, dialect().orderColumn),
                          valuesOf(record), failure);
    if (!query.next())
        fail(query, failure);
    return query.value(0).toLongLong();
}

void LibraryStore::update(qint64 rowId, const SongRecord &record)
{
    transaction(QStringLiteral("无法保存歌曲记录"), [&] { updateRow(rowId, record); });
}

void LibraryStore::updateRow(qint64 rowId, const SongRecord &record)
{
    const QString failure = QStringLiteral("无法保存歌曲记录");
    const QSqlQuery query = run(QStringLiteral("UPDATE play SET itemno = ?, name = ?, language = ?, "
                                               "sing = ?, special = ?, path = ? WHERE %1 = ?")
                                    .arg(dialect().orderColumn),
                                valuesOf(record) << rowId, failure);
    if (query.numRowsAffected() != 1)
        throw operationError(failure, QStringLiteral("这条记录已不在歌曲库中"));
}

qint64 LibraryStore::insertNumbered(SongRecord &record)
{
    QList<SongRecord> one{record};
    const qint64 rowId = insertAllNumbered(one).first();
    record = one.first();
    return rowId;
}

void LibraryStore::updateNumbered(qint64 rowId, SongRecord &record)
{
    transaction(QStringLiteral("无法保存歌曲记录"), [&] {
        number(record, highestItemNumber() + 1);
        updateRow(rowId, record);
    });
}

QList<qint64> LibraryStore::insertAllNumbered(QList<SongRecord> &records)
{
    const QString failure = QStringLiteral("无法保存歌曲记录");
    QList<qint64> rowIds;
    transaction(failure, [&] { rowIds = insertNumberedRows(records, failure); });
    return rowIds;
}

QList<qint64> LibraryStore::insertNewNumbered(QList<SongRecord> &records)
{
    const QString failure = QStringLiteral("无法保存歌曲记录");
    QList<qint64> rowIds;
    transaction(failure, [&] {
        QSet<QString> taken = storedPaths(records, failure);
        QList<SongRecord> fresh;
        for (const SongRecord &record : std::as_const(records)) {
            const QString &path = record[SongRecord::Path];
            if (!taken.contains(path)) {
                taken.insert(path);
                fresh.append(record);
            }
        }
        records = fresh;
        rowIds = insertNumberedRows(records, failure);
    });
    return rowIds;
}

// Inside a transaction: numbered after the highest number, one after another.
QList<qint64> LibraryStore::insertNumberedRows(QList<SongRecord> &records, const QString &failure)
{
    QList<qint64> rowIds(records.size());
    int next = highestItemNumber();
    QVariantList values;
    for (SongRecord &record : records) {
        number(record, ++next);
        values << valuesOf(record);
    }
    const int first = next - int(records.size()) + 1;
    // The rows come back in no promised order: each is known by its number.
    insertRows(QStringLiteral("play (%1)").arg(columns), SongRecord::FieldCount, RowsPerInsert, values, failure,
               QStringLiteral("%1, itemno").arg(dialect().orderColumn), [&](const QSqlQuery &row) {
                   rowIds[row.value(1).toInt() - first] = row.value(0).toLongLong();
               });
    return rowIds;
}

// Which paths of `records` a stored record has, compared as stored: exactly, letter case
// included, as the file system tells names apart.
QSet<QString> LibraryStore::storedPaths(const QList<SongRecord> &records, const QString &failure)
{
    QSet<QString> found;
    for (qsizetype first = 0; first < records.size(); first += PathsPerLookup) {
        const qsizetype count = qMin(PathsPerLookup, records.size() - first);
        QVariantList paths;
        for (qsizetype i = first; i < first + count; ++i)
            paths << bound(records.at(i)[SongRecord::Path]);
        QSqlQuery query = run(QStringLiteral("SELECT path FROM play WHERE path IN (%1)")
                                  .arg(QStringList(count, QStringLiteral("?")).join(QStringLiteral(", "))),
                              paths, failure);
        while (query.next())
            found.insert(query.value(0).toString());
        if (query.lastError().isValid())
            fail(query, failure);
    }
    return found;
}

// Many rows a statement, `perStatement` at most: a server answers each statement with a
// round trip. `table` names the table and its columns; `values` are the rows one after
// another, `width` values each. Each row a statement returns goes to `read`.
void LibraryStore::insertRows(const QString &table, int width, qsizetype perStatement, const QVariantList &values,
                              const QString &failure, const QString &returning,
                              const std::function<void(const QSqlQuery &)> &read)
{
    const qsizetype count = values.size() / width;
    QSqlQuery full = count >= perStatement
                         ? prepared(insertStatement(table, width, perStatement, returning), failure)
                         : QSqlQuery();
    for (qsizetype first = 0; first < count; first += perStatement) {
        const qsizetype rows = qMin(perStatement, count - first);
        QSqlQuery rest = rows < perStatement ? prepared(insertStatement(table, width, rows, returning), failure)
                                             : QSqlQuery();
        QSqlQuery &query = rows < perStatement ? rest : full;
        execute(query, values.mid(first * width, rows * width), failure);
        while (read && query.next())
            read(query);
        query.finish();
    }
}

QString LibraryStore::insertStatement(const QString &table, int width, qsizetype rows, const QString &returning)
{
    const QString row = QLatin1Char('(') + QStringList(width, QStringLiteral("?")).join(QStringLiteral(", "))
                        + QLatin1Char(')');
    QString sql = QStringLiteral("INSERT INTO %1 VALUES %2").arg(table, QStringList(rows, row).join(QLatin1Char(',')));
    if (!returning.isEmpty())
        sql += QStringLiteral(" RETURNING ") + returning;
    return sql;
}

void LibraryStore::remove(qint64 rowId)
{
    const QString failure = QStringLiteral("无法删除歌曲记录");
    transaction(failure, [&] {
        run(QStringLiteral("DELETE FROM play WHERE %1 = ?").arg(dialect().orderColumn), {rowId}, failure);
        run(QStringLiteral("DELETE FROM queue_entry WHERE record = ?"), {rowId}, failure);
    });
}

void LibraryStore::removeAll()
{
    const QString failure = QStringLiteral("无法清空歌单");
    transaction(failure, [&] {
        run(QStringLiteral("DELETE FROM play"), {}, failure);
        run(QStringLiteral("DELETE FROM queue_entry"), {}, failure);
    });
}

QList<QueuedSong> LibraryStore::loadQueue(const QString &player)
{
    const QString failure = QStringLiteral("无法读取已点歌曲");
    QSqlQuery query = run(QStringLiteral("SELECT q.record, p.%1, p.itemno, p.name, p.sing FROM queue_entry q "
                                         "LEFT JOIN play p ON p.%1 = q.record WHERE q.player = ? "
                                         "ORDER BY q.position")
                              .arg(dialect().orderColumn),
                          {bound(player)}, failure);
    QList<QueuedSong> songs;
    while (query.next())
        songs.append({query.value(0).toLongLong(), query.value(2).toString(), query.value(3).toString(),
                      query.value(4).toString(), !query.value(1).isNull()});
    if (query.lastError().isValid())
        fail(query, failure);
    return songs;
}

void LibraryStore::saveQueue(const QString &player, const QList<qint64> &records)
{
    const QString failure = QStringLiteral("无法保存已点歌曲");
    transaction(
        failure,
        [&] {
            run(QStringLiteral("DELETE FROM queue_entry WHERE player = ?"), {bound(player)}, failure);
            if (sqlite3 *db = sqliteHandle())
                return insertQueueInto(db, player, records, failure);
            QVariantList values;
            values.reserve(records.size() * 3);
            for (qsizetype position = 0; position < records.size(); ++position)
                values << bound(player) << position << records.at(position);
            insertRows(QStringLiteral("queue_entry (player, position, record)"), 3, QueueRowsPerInsert, values,
                       failure);
        },
        Writes::PlayerState);
}

std::optional<ChannelChoice> LibraryStore::rememberedChannel(const QString &path)
{
    const QString failure = QStringLiteral("无法读取记住的声道");
    QSqlQuery query = run(QStringLiteral("SELECT channel FROM channel_choice WHERE path = ?"), {bound(path)},
                          failure);
    if (query.next())
        return channelChoiceOf(query.value(0).toInt());
    if (query.lastError().isValid())
        fail(query, failure);
    return std::nullopt;
}

void LibraryStore::rememberChannel(const QString &path, ChannelChoice channel)
{
    // One statement, so no transaction of ours, and no change other players are told of.
    run(QStringLiteral("INSERT INTO channel_choice (path, channel) VALUES (?, ?) "
                       "ON CONFLICT (path) DO UPDATE SET channel = excluded.channel"),
        {bound(path), int(channel)}, QStringLiteral("无法记住声道"));
}

void LibraryStore::beginBulk()
{
    beginWriting(QStringLiteral("无法开始批量写入"));
}

void LibraryStore::commitBulk()
{
    const QString failure = QStringLiteral("无法提交批量写入");
    try {
        announceChange(failure);
        run(QStringLiteral("COMMIT"), {}, failure);
        m_inTransaction = false;
    } catch (...) {
        rollbackBulk();
        throw;
    }
}

bool LibraryStore::inBulk() const
{
    if (!isConnected())
        return false;
    // SQLite ends a transaction by itself on some failures (a full disk).
    if (sqlite3 *db = sqliteHandle())
        return !sqlite3_get_autocommit(db);
    return m_inTransaction;
}

void LibraryStore::rollbackBulk()
{
    m_inTransaction = false;
    if (QSqlDatabase::contains(m_connectionName) && !m_lost)
        QSqlQuery(QSqlDatabase::database(m_connectionName, false)).exec(QStringLiteral("ROLLBACK"));
}

QList<qint64> LibraryStore::insertAllAsGiven(const QList<SongRecord> &records)
{
    const QString failure = QStringLiteral("无法保存导入的歌曲记录");
    QList<qint64> rowIds;
    rowIds.reserve(records.size());
    transaction(failure, [&] {
        if (sqlite3 *db = sqliteHandle())
            return insertRecordsInto(db, records, rowIds, failure);
        QVariantList values;
        values.reserve(records.size() * SongRecord::FieldCount);
        for (const SongRecord &record : records)
            values << valuesOf(record);
        insertRows(QStringLiteral("play (%1)").arg(columns), SongRecord::FieldCount, ImportRowsPerInsert, values,
                   failure, dialect().orderColumn, [&](const QSqlQuery &row) { rowIds << row.value(0).toLongLong(); });
    });
    // The rows come back in no promised order, but both databases give out the order
    // column rising in the order the rows are written.
    std::sort(rowIds.begin(), rowIds.end());
    return rowIds;
}
