#pragma once

#include "core/DatJournal.h"

#include <QString>

#include <functional>

// What the player is playing, and the pending rename of a ".dat" file that plays
// under a ".mpeg" name while it is current.
struct PlayerState {
    QString CurrentFile;
    qint32 PlayIndex = 0;
    QString DatOldName;
    QString DatNewName;
};

// Renames without replacing an existing file; true on success.
using RenameNoReplace = std::function<bool(const QString &from, const QString &to)>;
using FileExists = std::function<bool(const QString &path)>;

// The ".dat" rule, run after the device has closed the previous medium: gives a
// renamed file its name back, then, when CurrentFile is a ".dat" file, renames it to
// ".mpeg" and makes that the file to open. A name that is taken is never replaced,
// and no rename is made that the journal could not keep: the ".dat" file then plays
// under its own name.
void applyDatRule(PlayerState &state, const RenameNoReplace &rename, const FileExists &exists,
                  DatJournal &journal);

// Gives a renamed ".dat" file its name back. Once given back (or once there is no
// such file any more) the pair and the journal are cleared, so a file created later
// under the ".mpeg" name is never touched.
void restoreDatName(PlayerState &state, const RenameNoReplace &rename, const FileExists &exists,
                    DatJournal &journal);
