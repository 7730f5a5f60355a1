/*
 * Reads the rename journal once and acts on its state: nothing to do, move a damaged journal away,
 * or undo a pending rename.
 */
#include "desktop/LeftoverRename.h"

#include "core/DatRecovery.h"
#include "desktop/DatJournalFile.h"
#include "desktop/Files.h"

QString mendLeftoverRename(DatJournalFile &journal)
{
    const DatJournalFile::Contents contents = journal.read();
    switch (contents.state) {
    case DatJournalFile::State::Nothing:
        return {};
    case DatJournalFile::State::Damaged: {
        const QString aside = journal.setAside();
        return aside.isEmpty()
            ? QStringLiteral("记录文件改名的日志已损坏，也无法移开：\n%1").arg(journal.path())
            : QStringLiteral("记录文件改名的日志已损坏，已移到：\n%1").arg(aside);
    }
    case DatJournalFile::State::Pending:
        break;
    }
    const QString problem = recoverDatName(contents.rename, Files::renameNoReplace, Files::exists);
    // Cleared after the recovery, so a run that ends in between still finds the entry at its next
    // start.
    journal.clear();
    return problem;
}
