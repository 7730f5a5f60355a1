/*
 * Keeps what is known of each song file's sound in the table song_sound, one row to a path. Two
 * writers share a row without disturbing each other: storeAnalysis() fills in what was measured,
 * storeChoice() only the rendition chosen, and whichever comes first creates the row. Reads go
 * through one column list and one row decoder, while unanalysed() finds the songs still waiting by
 * joining the playlist's table to this one.
 */
#include "library/SoundTable.h"

#include "library/LibraryConnection.h"
#include "library/LibraryDialect.h"

#include <QSqlQuery>
#include <QVariant>


namespace {

// soundOfRow() reads these by position, from path at 0 to peak_whole at 13, so a column added or
// moved here must be followed there.
const QString columns = QStringLiteral(
    "path, size, modified, accompaniment, found_by, chosen, analysed, failure, "
    "lufs_first, peak_first, lufs_second, peak_second, lufs_whole, peak_whole");

QVariant optionalNumber(const std::optional<double> &value)
{
    // The null keeps its type, so an unmeasured loudness is bound as a missing number rather than
    // as 0.
    return value ? QVariant(*value) : QVariant(QMetaType(QMetaType::Double));
}

std::optional<double> optionalOf(const QVariant &value)
{
    return value.isNull() ? std::nullopt : std::optional<double>(value.toDouble());
}

// The loudness pairs start at column 8: r = 1 reads lufs_second at 10 and peak_second at 11. A
// null loudness stays unset, but a null peak becomes SilencePeakDb, since the peak has no unset
// state.
SongSound soundOfRow(const QSqlQuery &row)
{
    SongSound sound;
    sound.size = row.value(1).toLongLong();
    sound.modifiedMs = row.value(2).toLongLong();
    sound.accompaniment = accompanimentOf(row.value(3).toString());
    sound.foundBy = foundByOf(row.value(4).toString());
    sound.chosen = renditionOf(row.value(5).toString());
    sound.analysed = row.value(6).toInt() != 0;
    sound.failure = row.value(7).toString();
    for (int r = 0; r < 3; ++r) {
        sound.loudness[r].lufs = optionalOf(row.value(8 + 2 * r));
        sound.loudness[r].truePeakDb = row.value(9 + 2 * r).isNull() ? RenditionLoudness::SilencePeakDb
                                                                   : row.value(9 + 2 * r).toDouble();
    }
    return sound;
}

} // namespace

// A row may hold no more than a choice, so finding one does not prove that the file was analysed.
std::optional<SongSound> SoundTable::soundOf(const QString &path)
{
    const QString failure = QStringLiteral("无法读取歌曲的声音信息");
    QSqlQuery row = m_db.run(QStringLiteral("SELECT %1 FROM song_sound WHERE path = ?").arg(columns), {path}, failure);
    if (row.next())
        return soundOfRow(row);
    return std::nullopt;
}

QList<std::pair<QString, SongSound>> SoundTable::soundsOf(const QStringList &paths)
{
    QList<std::pair<QString, SongSound>> found;
    // Without paths the statement would end in `IN ()`, which not every SQL dialect accepts.
    if (paths.isEmpty())
        return found;
    // One mark for each path, bound in the same order: three paths give "?, ?, ?". Paths without a
    // row are missing from the answer and its order is the database's, so each sound is returned
    // with its path.
    QStringList marks;
    QVariantList values;
    for (const QString &path : paths) {
        marks << QStringLiteral("?");
        values << path;
    }
    QSqlQuery rows = m_db.run(QStringLiteral("SELECT %1 FROM song_sound WHERE path IN (%2)")
                                  .arg(columns, marks.join(QStringLiteral(", "))),
                              values, QStringLiteral("无法读取歌曲的声音信息"));
    while (rows.next())
        found.append({rows.value(0).toString(), soundOfRow(rows)});
    return found;
}

// `chosen` is left out of both the insert and the update, so analysing a file again keeps the
// choice made for it.
void SoundTable::storeAnalysis(const QString &path, const SongSound &sound)
{
    // The values follow the statement's column order: seven here, then three pairs of loudness and
    // peak, for its thirteen marks. A null QString would be bound as SQL NULL, so no failure is
    // stored as an empty text.
    QVariantList values{path,
                        sound.size,
                        sound.modifiedMs,
                        storedWord(sound.accompaniment),
                        storedWord(sound.foundBy),
                        sound.analysed ? 1 : 0,
                        sound.failure.isNull() ? QStringLiteral("") : sound.failure};
    for (const RenditionLoudness &loudness : sound.loudness)
        values << optionalNumber(loudness.lufs) << loudness.truePeakDb;
    // One statement: no transaction of ours, and no change other players are told of.
    m_db.run(QStringLiteral(
                 "INSERT INTO song_sound (path, size, modified, accompaniment, found_by, analysed, failure, "
                 "lufs_first, peak_first, lufs_second, peak_second, lufs_whole, peak_whole) "
                 "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?) ON CONFLICT (path) DO UPDATE SET "
                 "size = excluded.size, modified = excluded.modified, accompaniment = excluded.accompaniment, "
                 "found_by = excluded.found_by, analysed = excluded.analysed, failure = excluded.failure, "
                 "lufs_first = excluded.lufs_first, peak_first = excluded.peak_first, "
                 "lufs_second = excluded.lufs_second, peak_second = excluded.peak_second, "
                 "lufs_whole = excluded.lufs_whole, peak_whole = excluded.peak_whole"),
             values, QStringLiteral("无法保存歌曲的声音信息"));
}

void SoundTable::storeChoice(const QString &path, Rendition chosen)
{
    // On an existing row only the choice changes; a new one leaves the measured columns to the
    // table's defaults.
    m_db.run(QStringLiteral("INSERT INTO song_sound (path, chosen) VALUES (?, ?) "
                            "ON CONFLICT (path) DO UPDATE SET chosen = excluded.chosen"),
             {path, storedWord(chosen)}, QStringLiteral("无法记住原唱/伴唱"));
}

// Pages by key: passing the last number returned as the next `after` continues behind it, so songs
// analysed between two calls shift nothing, as they would with an offset. A song with no sound row
// comes out of the left join with a null `analysed` and counts as waiting, like one stored with 0.
QList<std::pair<qint64, QString>> SoundTable::unanalysed(qint64 after, int limit)
{
    const QString order = m_db.dialect().orderColumn;
    QSqlQuery rows = m_db.run(QStringLiteral("SELECT p.%1, p.path FROM play p LEFT JOIN song_sound s ON s.path = p.path "
                                             "WHERE p.%1 > ? AND p.path <> '' AND (s.analysed IS NULL OR s.analysed = 0) "
                                             "ORDER BY p.%1 LIMIT ?")
                                  .arg(order),
                              {after, limit}, QStringLiteral("无法读取待分析的歌曲"));
    QList<std::pair<qint64, QString>> songs;
    while (rows.next())
        songs.append({rows.value(0).toLongLong(), rows.value(1).toString()});
    return songs;
}

// Both values must match exactly; copies of one file can give several paths, and no match gives an
// empty list.
QStringList SoundTable::pathsOfFile(qint64 size, qint64 modifiedMs)
{
    QSqlQuery rows = m_db.run(QStringLiteral("SELECT path FROM song_sound WHERE size = ? AND modified = ?"),
                              {size, modifiedMs}, QStringLiteral("无法读取歌曲的声音信息"));
    QStringList paths;
    while (rows.next())
        paths << rows.value(0).toString();
    return paths;
}

void SoundTable::rename(const QString &from, const QString &to)
{
    // When `to` has a row already, nothing is changed and both rows stay, since a path can have
    // only one. A `from` without a row is no error either. `to` is bound twice, for the new value
    // and for the check.
    m_db.run(QStringLiteral("UPDATE song_sound SET path = ? WHERE path = ? "
                            "AND NOT EXISTS (SELECT 1 FROM song_sound WHERE path = ?)"),
             {to, from, to}, QStringLiteral("无法保存歌曲的声音信息"));
}
