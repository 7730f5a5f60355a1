/*
 * Fills the player's SQLite file in bulk through the sqlite3 command-line tool. A store is
 * connected first so that the table exists, and is gone before the tool starts. One script then
 * inserts the rows and applies the path overrides in a single transaction.
 */
#include "tests/support/GeneratedLibrary.h"

#include "core/AppError.h"
#include "library/LibraryStore.h"

#include <QProcess>
#include <QStandardPaths>

QString libraryFile()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + "/vanto/player/play.db";
}

QString writeGeneratedLibrary(int songs, const QMap<int, QString> &paths)
{
    try {
        LibraryStore store;
        store.connect(); // the schema
    } catch (const AppError &error) {
        return error.message();
    }
    QString sql = QStringLiteral(
        "BEGIN; WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
        "INSERT INTO play (itemno, name, language, sing, special, path) "
        "SELECT printf('%05d', i), printf('%05d-歌%d.mp3', i, i), '国语', '歌手' || (i % 997), '未知', "
        "'/songs/歌' || i || '.mp3' FROM n;").arg(songs);
    for (auto it = paths.cbegin(); it != paths.cend(); ++it) {
        QString quoted = it.value();
        // Inside an SQL literal a single quote is written twice: it's becomes it''s.
        quoted.replace(u'\'', QStringLiteral("''"));
        // Keys count from 0 and rowids from 1, so key 4 changes row 5; this relies on the table
        // being empty before the insert.
        sql += QStringLiteral("UPDATE play SET path = '%1' WHERE rowid = %2;").arg(quoted).arg(it.key() + 1);
    }
    sql += QStringLiteral("COMMIT;");
    QProcess sqlite3;
    sqlite3.start(QStringLiteral("sqlite3"), {libraryFile(), sql});
    if (!sqlite3.waitForFinished(-1) || sqlite3.exitStatus() != QProcess::NormalExit || sqlite3.exitCode() != 0)
        return QStringLiteral("sqlite3: %1").arg(QString::fromLocal8Bit(sqlite3.readAllStandardError()));
    return {};
}
