#include "library/LibraryStore.h"

#include "core/AppError.h"
#include "library/LibraryDialect.h"

#include <QSet>
#include <QSqlError>
#include <QSqlQuery>

#include <sqlite3.h>

#include <QStringEncoder>

#include <algorithm>
#include <memory>

namespace {

// Rows one INSERT of many records carries (6 values a row, well within both limits).
constexpr qsizetype RowsPerInsert = 200;
// Rows one INSERT of queue entries carries. Qt hands SQLite named parameters, which it
// finds each by a search through those before it: a statement costs about the square of
// its values, and 1,000 entries take two fifths less work in statements of 50 rows than
// in statements of 200.
constexpr qsizetype QueueRowsPerInsert = 50;
// Rows one INSERT of imported records carries: a tenth of a 100,000-record import's
// time went to finding parameters by name in statements of 200 rows (see above). On
// SQLite's own handle the parameters are bound by number.
constexpr qsizetype ImportRowsPerInsert = 50;
// Paths one lookup of stored paths carries.
constexpr qsizetype PathsPerLookup = 200;

const QString placeholders = QStringLiteral("?, ?, ?, ?, ?, ?");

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
    QString reason() const { return LibraryConnection::sqliteReason(m_db); }

private:
    sqlite3 *m_db;
    sqlite3_stmt *m_statement = nullptr;
    bool m_prepared = false;
};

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
{
    QObject::connect(&m_db, &LibraryConnection::changedElsewhere, this, &LibraryStore::changedElsewhere);
}

LibraryStore::LibraryStore(const LibraryLocation &location) : m_db(location)
{
    QObject::connect(&m_db, &LibraryConnection::changedElsewhere, this, &LibraryStore::changedElsewhere);
}

LibraryStore::~LibraryStore() = default;

void LibraryStore::connect()
{
    m_db.connect();
}

void LibraryStore::disconnect()
{
    m_db.disconnect();
}

bool LibraryStore::isConnected() const
{
    return m_db.isConnected();
}

LibraryLocation LibraryStore::location() const
{
    return m_db.location();
}

QString LibraryStore::describe() const
{
    return m_db.describe();
}

QString LibraryStore::fileName() const
{
    return m_db.fileName();
}

void LibraryStore::beginBulk()
{
    m_db.beginBulk();
}

void LibraryStore::commitBulk()
{
    m_db.commitBulk();
}

void LibraryStore::rollbackBulk()
{
    m_db.rollbackBulk();
}

bool LibraryStore::inBulk() const
{
    return m_db.inBulk();
}

qint64 LibraryStore::latestChange()
{
    return m_db.latestChange(QStringLiteral("无法读取歌曲库的改动"));
}

std::optional<LibraryChanges> LibraryStore::changesSince(qint64 after, const std::function<bool(qint64)> &skip)
{
    const QString failure = QStringLiteral("无法读取歌曲库的改动");
    const QString order = m_db.dialect().orderColumn;
    QList<LoggedChange> log;
    {
        // The records as they are now, in the same reading as the lines.
        QSqlQuery lines = m_db.run(QStringLiteral("SELECT c.seq, c.record, p.%1, p.%2 FROM library_change c "
                                                  "LEFT JOIN play p ON p.%1 = c.record WHERE c.seq > ? ORDER BY c.seq "
                                                  "LIMIT %3")
                                       .arg(order, songColumns.split(QStringLiteral(", ")).join(QStringLiteral(", p.")))
                                       .arg(LibraryConnection::LoggedChangesAtOnce + 1),
                                   {after}, failure);
        while (lines.next()) {
            LoggedChange change{lines.value(0).toLongLong(), lines.value(1).toLongLong(), std::nullopt};
            // More than are followed one by one, or a line of record -1, which stands for
            // more songs changed at once than are logged: judged in this one reading, for
            // a commit between two readings would show in the second only.
            if (change.record < 0 || log.size() == LibraryConnection::LoggedChangesAtOnce)
                return std::nullopt;
            if (!lines.value(2).isNull())
                change.now = recordAt(lines, 3);
            log.append(change);
        }
        if (lines.lastError().isValid())
            m_db.fail(lines, failure);
    }
    // Read after the lines: a cut made since leaves them whole, one made before shows.
    QSqlQuery cut = m_db.run(QStringLiteral("SELECT cut FROM library_log"), {}, failure);
    if (cut.next() && cut.value(0).toLongLong() > after)
        return std::nullopt;
    LibraryChanges changes = LibraryChanges::collapsed(log, skip);
    changes.upTo = std::max(changes.upTo, after);
    return changes;
}

SongRows LibraryStore::loadEntries()
{
    // Only the two fields the playlist shows are read.
    const QString sql = QStringLiteral("SELECT %1, name, path FROM play ORDER BY %1").arg(m_db.dialect().orderColumn);
    if (sqlite3 *db = m_db.sqliteHandle())
        return loadEntriesFrom(db, sql);
    QSqlQuery query = m_db.run(sql, {}, QString());
    SongRows entries;
    while (query.next())
        entries.append(query.value(0).toLongLong(), query.value(1).toString(), query.value(2).toString());
    if (query.lastError().isValid())
        m_db.fail(query, QString());
    return entries;
}

// The playlist of a large SQLite library is read straight from SQLite's own handle: Qt
// SQL's per-cell variants cost three times the query itself.
SongRows LibraryStore::loadEntriesFrom(sqlite3 *db, const QString &sql)
{
    NativeStatement statement(db, sql.toUtf8());
    if (!statement.isPrepared())
        throw m_db.openError(statement.reason());
    // The rows keep UTF-8 as SQLite holds it: nothing is decoded on the way.
    auto text = [&statement](int column) {
        const auto *bytes = reinterpret_cast<const char *>(sqlite3_column_text(statement.get(), column));
        return QByteArrayView(bytes, sqlite3_column_bytes(statement.get(), column));
    };
    SongRows entries;
    int step;
    while ((step = sqlite3_step(statement.get())) == SQLITE_ROW)
        entries.appendUtf8(sqlite3_column_int64(statement.get(), 0), text(1), text(2));
    if (step != SQLITE_DONE)
        throw m_db.openError(statement.reason());
    return entries;
}

// An old song book's records, on SQLite through its own handle: with Qt SQL, binding
// and looking up the parameters of many-row statements took half of an import. Many
// rows a statement, since each statement stepped costs more than a row (its savepoint,
// its trigger's frame); their text is made UTF-8 into one buffer, which SQLite reads
// without copying it. OR FAIL: a statement that fails leaves its rows before the failure,
// so SQLite keeps no journal of what each statement changed (it overflowed into a
// temporary file, a write for each page); the transaction around it, rolled back on
// any failure, takes them back.
void LibraryStore::insertRecordsInto(sqlite3 *db, const QList<SongRecord> &records, QList<qint64> &rowIds,
                                     const QString &failure)
{
    const auto prepare = [&](qsizetype rows) {
        QStringList values(rows, QLatin1Char('(') + placeholders + QLatin1Char(')'));
        auto statement = std::make_unique<NativeStatement>(
            db, QStringLiteral("INSERT OR FAIL INTO play (%1) VALUES %2").arg(songColumns, values.join(QStringLiteral(", "))).toUtf8());
        if (!statement->isPrepared())
            throw m_db.operationError(failure, statement->reason());
        return statement;
    };
    std::unique_ptr<NativeStatement> full, rest;
    QStringEncoder utf8(QStringEncoder::Utf8);
    QByteArray text;
    for (qsizetype from = 0; from < records.size(); from += ImportRowsPerInsert) {
        const qsizetype rows = std::min(ImportRowsPerInsert, records.size() - from);
        std::unique_ptr<NativeStatement> &statement = rows == ImportRowsPerInsert ? full : rest;
        if (!statement)
            statement = prepare(rows);
        qsizetype space = 0;
        for (qsizetype row = from; row < from + rows; ++row)
            for (const QString &value : records.at(row).values)
                space += utf8.requiredSpace(value.size());
        text.resize(space);
        char *end = text.data();
        int parameter = 0;
        for (qsizetype row = from; row < from + rows; ++row) {
            for (const QString &value : records.at(row).values) {
                char *const start = end;
                end = utf8.appendToBuffer(start, value);
                sqlite3_bind_text(statement->get(), ++parameter, start, int(end - start), SQLITE_STATIC);
            }
        }
        if (sqlite3_step(statement->get()) != SQLITE_DONE)
            throw m_db.operationError(failure, statement->reason());
        sqlite3_reset(statement->get());
        // A table's new rows take the numbers after its highest one, one after another.
        const qint64 last = sqlite3_last_insert_rowid(db);
        for (qint64 rowId = last - rows + 1; rowId <= last; ++rowId)
            rowIds.append(rowId);
    }
}

// A queue is stored at each change of it: on SQLite through its own handle, one small
// statement stepped per request, since preparing and binding through Qt SQL costs more
// than the writing.
void LibraryStore::insertQueueInto(sqlite3 *db, const QString &player, const QList<RequestQueue::Request> &requests,
                                   const QString &failure)
{
    NativeStatement statement(
        db, "INSERT INTO queue_entry (player, position, record, key_shift, requested_by) VALUES (?, ?, ?, ?, ?)");
    if (!statement.isPrepared())
        throw m_db.operationError(failure, statement.reason());
    const QByteArray name = player.toUtf8();
    for (qsizetype position = 0; position < requests.size(); ++position) {
        sqlite3_bind_text(statement.get(), 1, name.constData(), int(name.size()), SQLITE_STATIC);
        sqlite3_bind_int64(statement.get(), 2, position);
        sqlite3_bind_int64(statement.get(), 3, requests.at(position).record);
        sqlite3_bind_int(statement.get(), 4, requests.at(position).key);
        const QByteArray by = requests.at(position).by.toUtf8();
        sqlite3_bind_text(statement.get(), 5, by.constData(), int(by.size()), SQLITE_TRANSIENT);
        if (sqlite3_step(statement.get()) != SQLITE_DONE)
            throw m_db.operationError(failure, statement.reason());
        sqlite3_reset(statement.get());
    }
}

QList<SongRecord> LibraryStore::loadAll()
{
    QSqlQuery query = m_db.run(QStringLiteral("SELECT %1 FROM play ORDER BY %2").arg(songColumns, m_db.dialect().orderColumn),
                          {}, QStringLiteral("无法读取歌曲库"));
    QList<SongRecord> records;
    while (query.next())
        records.append(recordAt(query, 0));
    if (query.lastError().isValid())
        m_db.fail(query, QStringLiteral("无法读取歌曲库"));
    return records;
}

void LibraryStore::readSummaries(const std::function<void(const SongSummary &)> &take)
{
    const QString failure = QStringLiteral("无法读取歌曲库");
    QSqlQuery query = m_db.run(QStringLiteral("SELECT %1, sing, language FROM play ORDER BY %1")
                              .arg(m_db.dialect().orderColumn),
                          {}, failure);
    while (query.next())
        take({query.value(0).toLongLong(), query.value(1).toString(), query.value(2).toString()});
    if (query.lastError().isValid())
        m_db.fail(query, failure);
}

QSet<QString> LibraryStore::itemNumbers(const QString &failure)
{
    QSet<QString> numbers;
    QSqlQuery query = m_db.run(QStringLiteral("SELECT itemno FROM play"), {}, failure);
    while (query.next())
        numbers.insert(query.value(0).toString());
    if (query.lastError().isValid())
        m_db.fail(query, failure);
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
    m_db.transaction(failure, [&] {
        report = {};
        QSet<QString> taken = itemNumbers(failure);
        int next = highestItemNumber();
        QSqlQuery insert = m_db.prepared(QStringLiteral("INSERT INTO play (%1) VALUES (%2)").arg(songColumns, placeholders),
                                    failure);
        m_db.writeSongs(records.size(), failure, [&] {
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
                m_db.execute(insert, valuesOf(record), failure);
            }
        });
        report.added = int(records.size());
    });
    return report;
}

SongRecord LibraryStore::load(qint64 rowId)
{
    const std::optional<SongRecord> record = find(rowId);
    if (!record)
        throw m_db.operationError(QStringLiteral("无法读取歌曲记录"), QStringLiteral("这条记录已不在歌曲库中"));
    return *record;
}

std::optional<SongRecord> LibraryStore::find(qint64 rowId)
{
    const QString failure = QStringLiteral("无法读取歌曲记录");
    QSqlQuery query = m_db.run(QStringLiteral("SELECT %1 FROM play WHERE %2 = ?").arg(songColumns, m_db.dialect().orderColumn),
                          {rowId}, failure);
    if (query.next())
        return recordAt(query, 0);
    if (query.lastError().isValid())
        m_db.fail(query, failure);
    return std::nullopt;
}

int LibraryStore::highestItemNumber()
{
    QSqlQuery query = m_db.run(m_db.dialect().highestItemNumber, {}, QStringLiteral("无法读取最大的编号"));
    return query.next() ? query.value(0).toInt() : 0;
}

QList<SongRecord> LibraryStore::findByItemNumber(const QString &itemNumber)
{
    const QString failure = QStringLiteral("无法查询歌曲 %1").arg(itemNumber);
    QSqlQuery query = m_db.run(QStringLiteral("SELECT %1 FROM play WHERE itemno = ?").arg(songColumns),
                          {bound(itemNumber)}, failure);
    QList<SongRecord> songs;
    while (query.next())
        songs.append(recordAt(query, 0));
    if (query.lastError().isValid())
        m_db.fail(query, failure);
    return songs;
}

qint64 LibraryStore::insert(const SongRecord &record)
{
    qint64 rowId = 0;
    m_db.transaction(QStringLiteral("无法保存歌曲记录"), [&] { rowId = insertRow(record); });
    return rowId;
}

qint64 LibraryStore::insertRow(const SongRecord &record)
{
    const QString failure = QStringLiteral("无法保存歌曲记录");
    QSqlQuery query = m_db.run(QStringLiteral("INSERT INTO play (%1) VALUES (%2) RETURNING %3")
                              .arg(songColumns, placeholders, m_db.dialect().orderColumn),
                          valuesOf(record), failure);
    if (!query.next())
        m_db.fail(query, failure);
    return query.value(0).toLongLong();
}

void LibraryStore::update(qint64 rowId, const SongRecord &record)
{
    m_db.transaction(QStringLiteral("无法保存歌曲记录"), [&] { updateRow(rowId, record); });
}

void LibraryStore::updateRow(qint64 rowId, const SongRecord &record)
{
    const QString failure = QStringLiteral("无法保存歌曲记录");
    const QSqlQuery query = m_db.run(QStringLiteral("UPDATE play SET itemno = ?, name = ?, language = ?, "
                                               "sing = ?, special = ?, path = ? WHERE %1 = ?")
                                    .arg(m_db.dialect().orderColumn),
                                valuesOf(record) << rowId, failure);
    if (query.numRowsAffected() != 1)
        throw m_db.operationError(failure, QStringLiteral("这条记录已不在歌曲库中"));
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
    m_db.transaction(QStringLiteral("无法保存歌曲记录"), [&] {
        number(record, highestItemNumber() + 1);
        updateRow(rowId, record);
    });
}

QList<qint64> LibraryStore::insertAllNumbered(QList<SongRecord> &records)
{
    const QString failure = QStringLiteral("无法保存歌曲记录");
    QList<qint64> rowIds;
    m_db.transaction(failure, [&] {
        m_db.writeSongs(records.size(), failure, [&] { rowIds = insertNumberedRows(records, failure); });
    });
    return rowIds;
}

QList<qint64> LibraryStore::insertNewNumbered(QList<SongRecord> &records)
{
    const QString failure = QStringLiteral("无法保存歌曲记录");
    QList<qint64> rowIds;
    m_db.transaction(failure, [&] {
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
        m_db.writeSongs(records.size(), failure, [&] { rowIds = insertNumberedRows(records, failure); });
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
    insertRows(QStringLiteral("play (%1)").arg(songColumns), SongRecord::FieldCount, RowsPerInsert, values, failure,
               QStringLiteral("%1, itemno").arg(m_db.dialect().orderColumn), [&](const QSqlQuery &row) {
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
        QSqlQuery query = m_db.run(QStringLiteral("SELECT path FROM play WHERE path IN (%1)")
                                  .arg(QStringList(count, QStringLiteral("?")).join(QStringLiteral(", "))),
                              paths, failure);
        while (query.next())
            found.insert(query.value(0).toString());
        if (query.lastError().isValid())
            m_db.fail(query, failure);
    }
    return found;
}

// Many rows a statement, `perStatement` at most: a server answers each statement with a
// round trip. `table` names the table and its songColumns; `values` are the rows one after
// another, `width` values each. Each row a statement returns goes to `read`.
void LibraryStore::insertRows(const QString &table, int width, qsizetype perStatement, const QVariantList &values,
                              const QString &failure, const QString &returning,
                              const std::function<void(const QSqlQuery &)> &read)
{
    const qsizetype count = values.size() / width;
    QSqlQuery full = count >= perStatement
                         ? m_db.prepared(insertStatement(table, width, perStatement, returning), failure)
                         : QSqlQuery();
    for (qsizetype first = 0; first < count; first += perStatement) {
        const qsizetype rows = qMin(perStatement, count - first);
        QSqlQuery rest = rows < perStatement ? m_db.prepared(insertStatement(table, width, rows, returning), failure)
                                             : QSqlQuery();
        QSqlQuery &query = rows < perStatement ? rest : full;
        m_db.execute(query, values.mid(first * width, rows * width), failure);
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
    m_db.transaction(failure, [&] {
        m_db.run(QStringLiteral("DELETE FROM play WHERE %1 = ?").arg(m_db.dialect().orderColumn), {rowId}, failure);
        m_db.run(QStringLiteral("DELETE FROM queue_entry WHERE record = ?"), {rowId}, failure);
    });
}

void LibraryStore::removeAll()
{
    const QString failure = QStringLiteral("无法清空歌单");
    m_db.transaction(failure, [&] {
        m_db.emptySongs(failure, [&] { m_db.run(QStringLiteral("DELETE FROM play"), {}, failure); });
        m_db.run(QStringLiteral("DELETE FROM queue_entry"), {}, failure);
    });
}

QList<QueuedSong> LibraryStore::loadQueue(const QString &player)
{
    const QString failure = QStringLiteral("无法读取已点歌曲");
    QSqlQuery query = m_db.run(QStringLiteral("SELECT q.record, p.%1, p.itemno, p.name, p.sing, q.key_shift, q.requested_by FROM queue_entry q "
                                         "LEFT JOIN play p ON p.%1 = q.record WHERE q.player = ? "
                                         "ORDER BY q.position")
                              .arg(m_db.dialect().orderColumn),
                          {bound(player)}, failure);
    QList<QueuedSong> songs;
    while (query.next())
        songs.append({query.value(0).toLongLong(), query.value(2).toString(), query.value(3).toString(),
                      query.value(4).toString(), !query.value(1).isNull(), query.value(5).toInt(),
                      query.value(6).toString()});
    if (query.lastError().isValid())
        m_db.fail(query, failure);
    return songs;
}

void LibraryStore::saveQueue(const QString &player, const QList<RequestQueue::Request> &requests)
{
    const QString failure = QStringLiteral("无法保存已点歌曲");
    m_db.transaction(
        failure,
        [&] {
            m_db.run(QStringLiteral("DELETE FROM queue_entry WHERE player = ?"), {bound(player)}, failure);
            if (sqlite3 *db = m_db.sqliteHandle())
                return insertQueueInto(db, player, requests, failure);
            QVariantList values;
            values.reserve(requests.size() * 5);
            for (qsizetype position = 0; position < requests.size(); ++position) {
                const RequestQueue::Request &request = requests.at(position);
                values << bound(player) << position << request.record << request.key << bound(request.by);
            }
            insertRows(QStringLiteral("queue_entry (player, position, record, key_shift, requested_by)"), 5,
                       QueueRowsPerInsert, values, failure);
        },
        LibraryConnection::Writes::PlayerState);
}

std::optional<ChannelChoice> LibraryStore::rememberedChannel(const QString &path)
{
    const QString failure = QStringLiteral("无法读取记住的声道");
    QSqlQuery query = m_db.run(QStringLiteral("SELECT channel FROM channel_choice WHERE path = ?"), {bound(path)},
                          failure);
    if (query.next())
        return channelChoiceOf(query.value(0).toInt());
    if (query.lastError().isValid())
        m_db.fail(query, failure);
    return std::nullopt;
}

void LibraryStore::rememberChannel(const QString &path, ChannelChoice channel)
{
    // One statement, so no transaction of ours, and no change other players are told of.
    m_db.run(QStringLiteral("INSERT INTO channel_choice (path, channel) VALUES (?, ?) "
                       "ON CONFLICT (path) DO UPDATE SET channel = excluded.channel"),
        {bound(path), int(channel)}, QStringLiteral("无法记住声道"));
}

QHash<QString, int> LibraryStore::timesSung(const QString &player)
{
    QHash<QString, int> times;
    QSqlQuery rows = m_db.run(QStringLiteral("SELECT path, times FROM song_play WHERE player = ?"), {bound(player)},
                              QStringLiteral("无法读取点唱次数"));
    while (rows.next())
        times.insert(rows.value(0).toString(), rows.value(1).toInt());
    return times;
}

void LibraryStore::countSung(const QString &player, const QString &path)
{
    // One statement, like the channel choices: no change other players are told of.
    m_db.run(QStringLiteral("INSERT INTO song_play (player, path, times) VALUES (?, ?, 1) "
                            "ON CONFLICT (player, path) DO UPDATE SET times = song_play.times + 1"),
             {bound(player), bound(path)}, QStringLiteral("无法记下点唱次数"));
}

SoundTable LibraryStore::sounds()
{
    m_db.connect();
    return SoundTable(m_db);
}

QList<qint64> LibraryStore::insertAllAsGiven(const QList<SongRecord> &records)
{
    const QString failure = QStringLiteral("无法保存导入的歌曲记录");
    QList<qint64> rowIds;
    rowIds.reserve(records.size());
    m_db.transaction(failure, [&] {
        m_db.writeSongs(records.size(), failure, [&] {
            if (sqlite3 *db = m_db.sqliteHandle())
                return insertRecordsInto(db, records, rowIds, failure);
            QVariantList values;
            values.reserve(records.size() * SongRecord::FieldCount);
            for (const SongRecord &record : records)
                values << valuesOf(record);
            insertRows(QStringLiteral("play (%1)").arg(songColumns), SongRecord::FieldCount, ImportRowsPerInsert,
                       values, failure, m_db.dialect().orderColumn,
                       [&](const QSqlQuery &row) { rowIds << row.value(0).toLongLong(); });
        });
    });
    // The rows come back in no promised order, but both databases give out the order
    // column rising in the order the rows are written.
    std::sort(rowIds.begin(), rowIds.end());
    return rowIds;
}

// Compiled here rather than with the other classes' meta-objects (see LibraryConnection.cpp).
#include "moc_LibraryStore.cpp"
