#pragma once

#include "core/DatJournal.h"
#include "core/PlayerState.h"

// Whether `pending` is a rename the ".dat" rule makes: a ".dat" file to the same path
// with the extension ".mpeg". Anything else in a journal is not the player's.
bool isDatRename(const PendingRename &pending);

// Gives a file that an earlier run left under its play name its own name back, but only
// while the play name still exists and the own name is free. Otherwise both files stay
// as they are. Returns what the user is told: empty when the name was given back.
QString recoverDatName(const PendingRename &pending, const RenameNoReplace &rename,
                       const FileExists &exists);
