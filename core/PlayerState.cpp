#include "core/PlayerState.h"

#include "core/PathRules.h"

namespace {
// The journal holds what is still pending after all: a pair that could not be given
// back earlier, or nothing.
void keepPendingInJournal(const PlayerState &state, DatJournal &journal)
{
    if (state.DatOldName.isEmpty() || state.DatNewName.isEmpty())
        journal.clear();
    else
        journal.record({state.DatOldName, state.DatNewName});
}
} // namespace

void restoreDatName(PlayerState &state, const RenameNoReplace &rename, const FileExists &exists,
                    DatJournal &journal)
{
    if (state.DatOldName.isEmpty() || state.DatNewName.isEmpty())
        return;
    if (rename(state.DatNewName, state.DatOldName) || !exists(state.DatNewName)) {
        state.DatOldName.clear();
        state.DatNewName.clear();
        journal.clear();
    }
}

void applyDatRule(PlayerState &state, const RenameNoReplace &rename, const FileExists &exists,
                  DatJournal &journal)
{
    restoreDatName(state, rename, exists, journal);
    if (!PathRules::hasExtension(state.CurrentFile, QStringLiteral(".dat")))
        return;
    const PendingRename pending{state.CurrentFile,
                                PathRules::replaceExtension(state.CurrentFile, QStringLiteral(".mpeg"))};
    // A taken name would refuse the rename anyway; the journal is not troubled for it.
    if (exists(pending.to) || !journal.record(pending))
        return;
    if (!rename(pending.from, pending.to)) {
        keepPendingInJournal(state, journal);
        return;
    }
    state.DatOldName = pending.from;
    state.CurrentFile = pending.to;
    state.DatNewName = pending.to;
}
