#pragma once

#include <QString>

class DatJournalFile;

// At start-up, before any window: a rename that an earlier run left in its journal (it
// ended without giving the name back) is undone where that is safe, and the journal is
// emptied either way, so whatever is left is said only once. A damaged journal is set
// aside. Returns the text for the error box; empty when there is nothing to say.
QString mendLeftoverRename(DatJournalFile &journal);
