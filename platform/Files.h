#pragma once

#include <QString>
#include <QStringList>

// File operations the player needs from the file system.
namespace Files {

// Renames `from` to `to` unless `to` already exists; true on success.
bool renameNoReplace(const QString &from, const QString &to);

// Whether a file (not a directory) exists at `path`.
bool exists(const QString &path);

// Names of the regular files directly in `directory` that match `mask` ("*.mp3",
// letter case ignored), in the order the file system returns them.
QStringList regularFiles(const QString &directory, const QString &mask);

} // namespace Files
