/*
 * Decides whether a noted rename can be undone, and tries it through the callbacks it is given.
 * Each way to fail returns a message naming both paths.
 */
#include "core/DatRecovery.h"

#include "core/PathRules.h"

namespace {
QString leftAlone(const QString &reason, const PendingRename &pending)
{
    return QStringLiteral("上次播放时改名的文件%1，未恢复原名：\n%2\n%3\n两个文件均未改动")
        .arg(reason, pending.to, pending.from);
}
} // namespace

bool isDatRename(const PendingRename &pending)
{
    // The play name is rebuilt from the own name and compared exactly, letter case included.
    return PathRules::hasExtension(pending.from, QStringLiteral(".dat"))
        && pending.to == PathRules::replaceExtension(pending.from, QStringLiteral(".mpeg"));
}

QString recoverDatName(const PendingRename &pending, const RenameNoReplace &rename,
                       const FileExists &exists)
{
    if (!exists(pending.to))
        return leftAlone(QStringLiteral("已不存在"), pending);
    if (exists(pending.from))
        return leftAlone(QStringLiteral("的原名已被另一个文件占用"), pending);
    // The checks above can be out of date by now, so the rename's own result still counts.
    if (!rename(pending.to, pending.from))
        return leftAlone(QStringLiteral("改不回原名"), pending);
    return {};
}
