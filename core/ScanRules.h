#pragma once

#include "core/DatJournal.h"
#include "core/SongRecord.h"

#include <QStringList>

#include <functional>

// Rules of the directory scan that need no file system.
namespace ScanRules {

// The names the scan finds in `directory` (ending in "/") for `mask` ("*.dat"), with a
// file that is playing under a temporary name taken by its own name instead: it leaves
// the group of its temporary extension and joins the group of its own.
QStringList withOwnNames(const QStringList &names, const QString &directory, const QString &mask,
                         const PendingRename &playing);

// Whether `path` is the sound of a ".cdg" file beside it: the scan takes the ".cdg" as the
// song, not its sound a second time.
bool isCdgSound(const QString &path, const std::function<bool(const QString &)> &exists);

// The record of a file the scan finds, before it is numbered: language, singer and album
// unknown.
SongRecord scannedRecord(const QString &path);

} // namespace ScanRules
