#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QRegularExpression>
#include <QStringList>

// File operations the player needs from the file system.
namespace Files {

// Renames `from` to `to` unless `to` already exists; true on success.
bool renameNoReplace(const QString &from, const QString &to);

// Writes `bytes` as the file at `path`, whole or not at all: a failure (a full disk)
// leaves no partial file, and a file that had the name as it was. Empty on success,
// otherwise why it failed, for the user.
QString writeWhole(const QString &path, const QByteArray &bytes);

// Whether a file (not a directory) exists at `path`.
bool exists(const QString &path);

struct MatchingFiles {
    QStringList names;
    // Names that are not valid UTF-8 (say GBK names from an old Windows disk): they
    // cannot be stored as text, so they are kept as the raw bytes.
    QList<QByteArray> undecodable;
};

// What a mask ("*.mp3") matches: file names, letter case ignored.
QRegularExpression maskPattern(const QString &mask);

// The regular files directly in `directory` (symbolic links followed) whose names match
// `mask`, in the order the file system returns them.
// Throws AppError when the directory cannot be read.
MatchingFiles regularFiles(const QString &directory, const QString &mask);

} // namespace Files
