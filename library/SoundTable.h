#pragma once

#include "core/SongSound.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

class LibraryConnection;

// What the library keeps of each song file's sound (table song_sound, keyed by the file
// as the library names it): the analysis's findings, the operator's last choice and the
// loudness of each rendition. Kept beside the songs like the channel choices: no change
// of the library, so no other player reloads for it.
class SoundTable {
public:
    explicit SoundTable(LibraryConnection &db) : m_db(db) {}

    std::optional<SongSound> soundOf(const QString &path);
    // The sounds of those of `paths` the table has, in no order; one select.
    QList<std::pair<QString, SongSound>> soundsOf(const QStringList &paths);
    // The analysis's findings for `path`; the operator's choice stays as it is.
    void storeAnalysis(const QString &path, const SongSound &sound);
    // The operator's choice for `path`, whatever the analysis found or will find.
    void storeChoice(const QString &path, Rendition chosen);
    // Songs of the library whose file was not analysed yet, in table order after the
    // record `after` (0: from the first), at most `limit`: their records and paths.
    QList<std::pair<qint64, QString>> unanalysed(qint64 after, int limit);
    // The files analysed with this size and modification time: a file moved since is
    // one of them.
    QStringList pathsOfFile(qint64 size, qint64 modifiedMs);
    // What was kept for `from` is now kept for `to` (a moved file).
    void rename(const QString &from, const QString &to);

private:
    LibraryConnection &m_db;
};
