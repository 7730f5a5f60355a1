#include "library/LibraryConnection.h"

#include "core/AppError.h"
#include "core/LibraryChanges.h"
#include "library/LibraryDialect.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QTimer>
#include <QUrl>

#include <sqlite3.h>

#include <atomic>

namespace {

// 2: the request queues and channel choices beside the songs. 3: the paths indexed, so
// that a scan finds the songs the library holds already. 4: what is known of each song
// file's sound (its accompaniment, the operator's choice, its loudness), and the key a
// request is to be sung in. 5: the songs each room sang. 6: who asked for a request.
// 7: the log of the library's changes, which rooms follow instead of reading it all.
constexpr int SchemaVersion = 7;
// A write lock another connection holds is waited out this long before it is reported.
constexpr int BusyTimeoutMs = 2000;
// How often an SQLite file is asked whether another player changed it.
constexpr int ChangePollMs = 1000;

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
    return message.isEmpty() ? meaning : QStringLiteral("%1 (%2)").arg(meaning, message);
}

QString reasonOf(const QSqlError &error, LibraryLocation::Driver driver)
{
    const QString message = (error.databaseText().isEmpty() ? error.driverText() : error.databaseText()).trimmed();
    if (driver == LibraryLocation::Driver::PostgreSQL)
        return serverReasonText(error.nativeErrorCode(), message);
    return reasonText(error.nativeErrorCode().toInt(), message);
}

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

// Connections are made on several threads at once (the playlist's readers, the search
// index, the song manager's jobs).
QString uniqueConnectionName()
{
    static std::atomic<int> count = 0;
    return QStringLiteral("vanto-library-%1").arg(++count);
}

} // namespace

QString LibraryConnection::sqliteReason(sqlite3 *db)
{
    return reasonText(sqlite3_extended_errcode(db), QString::fromUtf8(sqlite3_errmsg(db)));
}

LibraryConnection::LibraryConnection()
    : m_connectionName(uniqueConnectionName()),
      m_dialect(&LibraryDialect::of(LibraryLocation::Driver::SQLite))
{
}

LibraryConnection::LibraryConnection(const LibraryLocation &location) : LibraryConnection()
{
    m_fixedLocation = location;
}

LibraryConnection::~LibraryConnection()
{
    disconnect();
}

void LibraryConnection::connect()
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

void LibraryConnection::open()
{
    if (m_location.driver == LibraryLocation::Driver::PostgreSQL) {
        openServer();
        ensureSchema(true);
    } else {
        openFile();
    }
    if (m_listening)
        watchForChanges();
}

void LibraryConnection::disconnect()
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

bool LibraryConnection::isConnected() const
{
    return !m_lost && QSqlDatabase::contains(m_connectionName);
}

QString LibraryConnection::describe() const
{
    return m_location.describe();
}

QString LibraryConnection::fileName() const
{
    if (m_location.driver != LibraryLocation::Driver::SQLite || m_location.directory.isEmpty())
        return QString();
    return QDir(m_location.directory).filePath(QStringLiteral("play.db"));
}

AppError LibraryConnection::openError(const QString &reason) const
{
    if (m_location.driver == LibraryLocation::Driver::PostgreSQL)
        return AppError(QStringLiteral("无法连接歌曲库服务器 %1: %2").arg(describe(), reason));
    return AppError(QStringLiteral("无法打开歌曲库 %1: %2").arg(describe(), reason));
}

AppError LibraryConnection::operationError(const QString &failure, const QString &reason) const
{
    return AppError(QStringLiteral("%1（歌曲库 %2）: %3").arg(failure, describe(), reason));
}

void LibraryConnection::openFile()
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

void LibraryConnection::openServer()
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
void LibraryConnection::ensureSchema(bool writable)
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
        transaction(QString(), [this, found] {
            run(m_dialect->createTable, {}, QString());
            // Not unique: the song manager can give two records one number.
            run(QStringLiteral("CREATE INDEX IF NOT EXISTS play_itemno ON play (itemno)"), {}, QString());
            // Not unique either: a song added by hand may name a file the library has.
            run(QStringLiteral("CREATE INDEX IF NOT EXISTS play_path ON play (path)"), {}, QString());
            run(m_dialect->createQueueTable, {}, QString());
            // A queue of version 2 or 3 takes the key a request is to be sung in.
            if (found >= 2 && found < 4)
                run(QStringLiteral("ALTER TABLE queue_entry ADD COLUMN key_shift INTEGER NOT NULL DEFAULT 0"), {},
                    QString());
            // And one of versions 2 to 5, who asked for each request.
            if (found >= 2 && found < 6)
                run(QStringLiteral("ALTER TABLE queue_entry ADD COLUMN requested_by TEXT NOT NULL DEFAULT ''"), {},
                    QString());
            run(QStringLiteral("CREATE TABLE IF NOT EXISTS channel_choice (path TEXT PRIMARY KEY, "
                               "channel INTEGER NOT NULL CHECK (channel BETWEEN 4 AND 7))"),
                {}, QString());
            // The size and time of the file as analysed know it again after a move.
            run(QStringLiteral("CREATE TABLE IF NOT EXISTS song_sound (path TEXT PRIMARY KEY, "
                               "size BIGINT NOT NULL DEFAULT -1, modified BIGINT NOT NULL DEFAULT -1, "
                               "accompaniment TEXT NOT NULL DEFAULT '', found_by TEXT NOT NULL DEFAULT '', "
                               "chosen TEXT NOT NULL DEFAULT '', analysed INTEGER NOT NULL DEFAULT 0, "
                               "failure TEXT NOT NULL DEFAULT '', "
                               "lufs_first DOUBLE PRECISION, peak_first DOUBLE PRECISION, "
                               "lufs_second DOUBLE PRECISION, peak_second DOUBLE PRECISION, "
                               "lufs_whole DOUBLE PRECISION, peak_whole DOUBLE PRECISION)"),
                {}, QString());
            run(QStringLiteral("CREATE INDEX IF NOT EXISTS song_sound_file ON song_sound (size, modified)"), {},
                QString());
            // Each room's own count: what one room sings is its own taste.
            run(QStringLiteral("CREATE TABLE IF NOT EXISTS song_play (player TEXT NOT NULL, path TEXT NOT NULL, "
                               "times INTEGER NOT NULL DEFAULT 0, PRIMARY KEY (player, path))"),
                {}, QString());
            // Every change to the songs, numbered in commit order (library writes hold
            // one lock), and how far the log has been cut.
            for (const QString &statement : m_dialect->createChangeLog)
                run(statement, {}, QString());
            for (const QString &statement : m_dialect->writeVersion)
                run(statement.contains(QLatin1String("%1")) ? statement.arg(SchemaVersion) : statement, {},
                    QString());
        }, Writes::Schema);
    }
    run(QStringLiteral("SELECT %1, %2 FROM play WHERE 1 = 0").arg(m_dialect->orderColumn, songColumns), {},
        QString());
}

// Readers then never wait for a writer, and a writer waits for another one (the busy
// timeout) instead of failing at once. The mode stays with the file; switching rewrites
// its header, so only a file that has proved sound is switched. When another
// connection keeps the switch from happening, the file keeps its mode until a later
// open.
void LibraryConnection::useWriteAheadLog()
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
void LibraryConnection::watchForChanges()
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
        QObject::connect(m_changePoll, &QTimer::timeout, this, &LibraryConnection::checkChangeCounter);
        m_changePoll->start();
        checkChangeCounter();
    }
}

void LibraryConnection::checkChangeCounter()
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
QSqlQuery LibraryConnection::run(const QString &sql, const QVariantList &values, const QString &failure)
{
    // A connection that was lost is made again by the next operation.
    if (!QSqlDatabase::contains(m_connectionName) || m_lost)
        connect();
    const bool inTransaction = m_inTransaction;
    try {
        return runOnce(sql, values, failure);
    } catch (const AppError &) {
        // The server went away since the last statement (a restart): a statement of no
        // transaction goes once more on a new connection instead of failing the room's
        // first operation after it. In a transaction what it did went with it.
        if (!m_lost || inTransaction)
            throw;
    }
    connect();
    return runOnce(sql, values, failure);
}

QSqlQuery LibraryConnection::runOnce(const QString &sql, const QVariantList &values, const QString &failure)
{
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

QSqlQuery LibraryConnection::prepared(const QString &sql, const QString &failure)
{
    QSqlQuery query(QSqlDatabase::database(m_connectionName, false));
    query.setForwardOnly(true);
    if (!sql.isEmpty() && !query.prepare(sql))
        fail(query, failure);
    return query;
}

void LibraryConnection::execute(QSqlQuery &query, const QVariantList &values, const QString &failure)
{
    for (int i = 0; i < values.size(); ++i)
        query.bindValue(i, values.at(i));
    if (!query.exec())
        fail(query, failure);
}

void LibraryConnection::fail(const QSqlQuery &query, const QString &failure)
{
    QString reason = reasonOf(query.lastError(), m_location.driver);
    const QString state = query.lastError().nativeErrorCode();
    if (m_location.driver == LibraryLocation::Driver::PostgreSQL) {
        const bool lost = !QSqlDatabase::database(m_connectionName, false).isOpen()
                          || state.startsWith(QLatin1String("08")) || state.startsWith(QLatin1String("57P"));
        if (lost) {
            m_lost = true; // given up and made again by the next operation
            if (reason.isEmpty()) // the driver closed it without a word
                reason = serverReasonText(QStringLiteral("08006"), QString());
        } else if (m_inTransaction && m_dialect->failureEndsTransaction)
            QSqlQuery(QSqlDatabase::database(m_connectionName, false)).exec(QStringLiteral("ROLLBACK"));
        m_inTransaction = false;
    }
    throw failure.isEmpty() ? openError(reason) : operationError(failure, reason);
}

// Runs `change` in one transaction under the write lock; inside a bulk transaction it
// is part of that one.
void LibraryConnection::transaction(const QString &failure, const std::function<void()> &change, Writes writes)
{
    if (m_inTransaction) {
        change();
        return;
    }
    beginWriting(failure, writes);
    try {
        change();
    } catch (...) {
        rollbackBulk();
        throw;
    }
    commitWriting(failure, writes);
}

// Tells the other players of a change to the library, then commits; a failure rolls
// back.
void LibraryConnection::commitWriting(const QString &failure, Writes writes)
{
    qint64 before = -1;
    qint64 after = -1;
    try {
        if (writes == Writes::Library) {
            if (m_own && m_changesBefore >= 0) {
                before = m_changesBefore;
                after = latestChange(failure);
                // Noted before the commit: the room's listener may read the changes the
                // moment they are committed, and must know them as its own by then.
                m_own->add(before, after);
            }
            cutLog(failure);
            announceChange(failure);
        }
        run(QStringLiteral("COMMIT"), {}, failure);
        m_inTransaction = false;
    } catch (...) {
        // Numbers of a transaction rolled back may be given out again (SQLite), to
        // another room's changes.
        if (m_own && after > before)
            m_own->remove(before, after);
        rollbackBulk();
        throw;
    }
}

qint64 LibraryConnection::latestChange(const QString &failure)
{
    QSqlQuery query = run(QStringLiteral("SELECT coalesce(max(seq), 0) FROM library_change"), {}, failure);
    return query.next() ? query.value(0).toLongLong() : 0;
}

// Only the last changes are kept: a room further behind reads the library again.
void LibraryConnection::cutLog(const QString &failure)
{
    run(QStringLiteral("UPDATE library_log SET cut = (SELECT max(seq) FROM library_change) - %1 "
                       "WHERE cut < (SELECT max(seq) FROM library_change) - %1")
            .arg(ChangesKept),
        {}, failure);
    run(QStringLiteral("DELETE FROM library_change WHERE seq <= (SELECT cut FROM library_log)"), {}, failure);
}

void LibraryConnection::writeSongs(qsizetype songs, const QString &failure, const std::function<void()> &write)
{
    if (songs <= LoggedChangesAtOnce)
        return write();
    logAsOne(-1, failure, write);
}

void LibraryConnection::emptySongs(const QString &failure, const std::function<void()> &write)
{
    logAsOne(0, failure, write);
}

// The changes `write` makes are logged as one line of the record `marker`: the log's
// triggers stand aside while the transaction's flag is up, which no one else sees.
void LibraryConnection::logAsOne(qint64 marker, const QString &failure, const std::function<void()> &write)
{
    run(m_dialect->logQuietly.arg(m_dialect->trueValue), {}, failure);
    write();
    run(m_dialect->logQuietly.arg(m_dialect->falseValue), {}, failure);
    run(QStringLiteral("INSERT INTO library_change (record) VALUES (%1)").arg(marker), {}, failure);
}

void LibraryConnection::beginWriting(const QString &failure, Writes writes)
{
    const LibraryDialect &sql = dialect();
    run(sql.beginWrite, {}, failure);
    m_inTransaction = true;
    m_changesBefore = -1;
    if (writes == Writes::PlayerState)
        return;
    // A player's own state need not wait for another player's long scan.
    if (!sql.lockItemNumbers.isEmpty())
        run(sql.lockItemNumbers, {}, failure);
    // Under the lock, so the changes up to the commit are this transaction's alone.
    if (m_own && writes == Writes::Library)
        m_changesBefore = latestChange(failure);
}

void LibraryConnection::announceChange(const QString &failure)
{
    const LibraryDialect &sql = dialect();
    if (!sql.announceChange.isEmpty())
        run(sql.announceChange, {}, failure);
}

const LibraryDialect &LibraryConnection::dialect()
{
    // The dialect is the connected library's: a connection not yet made is made first.
    if (!isConnected())
        connect();
    return *m_dialect;
}

sqlite3 *LibraryConnection::sqliteHandle() const
{
    if (!isConnected())
        return nullptr;
    const QVariant handle = QSqlDatabase::database(m_connectionName, false).driver()->handle();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0)
        return nullptr;
    return *static_cast<sqlite3 *const *>(handle.constData());
}

void LibraryConnection::beginBulk()
{
    beginWriting(QStringLiteral("无法开始批量写入"));
}

void LibraryConnection::commitBulk()
{
    commitWriting(QStringLiteral("无法提交批量写入"), Writes::Library);
}

bool LibraryConnection::inBulk() const
{
    if (!isConnected())
        return false;
    // SQLite ends a transaction by itself on some failures (a full disk).
    if (sqlite3 *db = sqliteHandle())
        return !sqlite3_get_autocommit(db);
    return m_inTransaction;
}

void LibraryConnection::rollbackBulk()
{
    m_inTransaction = false;
    if (QSqlDatabase::contains(m_connectionName) && !m_lost)
        QSqlQuery(QSqlDatabase::database(m_connectionName, false)).exec(QStringLiteral("ROLLBACK"));
}


// Compiled here rather than with the other classes' meta-objects, so that a program using
// the library without its playlist (the import command) links none of the rest.
#include "moc_LibraryConnection.cpp"
