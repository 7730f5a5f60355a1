#include "core/PlayerState.h"

#include "core/PathRules.h"

void restoreDatName(PlayerState &state, const RenameNoReplace &rename, const FileExists &exists)
{
    if (state.DatOldName.isEmpty() || state.DatNewName.isEmpty())
        return;
    if (rename(state.DatNewName, state.DatOldName) || !exists(state.DatNewName)) {
        state.DatOldName.clear();
        state.DatNewName.clear();
    }
}

void applyDatRule(PlayerState &state, const RenameNoReplace &rename, const FileExists &exists)
{
    restoreDatName(state, rename, exists);
    if (!PathRules::hasExtension(state.CurrentFile, QStringLiteral(".dat")))
        return;
    const QString playName = PathRules::replaceExtension(state.CurrentFile, QStringLiteral(".mpeg"));
    if (!rename(state.CurrentFile, playName))
        return;
    state.DatOldName = state.CurrentFile;
    state.CurrentFile = playName;
    state.DatNewName = playName;
}
