/*
 * Renames without overwriting, tests for files and lists them by mask, using Linux system calls
 * where Qt gives no guarantee against replacing a target.
 */
#include "platform/Files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace Files {

bool renameNoReplace(const QString &from, const QString &to)
{
    const QByteArray source = QFile::encodeName(from);
    const QByteArray target = QFile::encodeName(to);
    if (syscall(SYS_renameat2, AT_FDCWD, source.constData(), AT_FDCWD, target.constData(),
                RENAME_NOREPLACE) == 0)
        return true;
    // These two errors can mean that the flag or the call is not supported, so the link below is
    // tried. Another error, such as EEXIST for a taken target, is final.
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    // File systems without renameat2: link fails when the target exists.
    if (::link(source.constData(), target.constData()) != 0)
        return false;
    ::unlink(source.constData());
    return true;
}

bool exists(const QString &path)
{
    const QFileInfo info(path);
    // Symbolic links are followed, so one whose target is gone counts as absent.
    return info.exists() && !info.isDir();
}

QStringList regularFiles(const QString &directory, const QString &mask)
{
    QDir dir(directory);
    dir.setNameFilters({mask});
    dir.setFilter(QDir::Files | QDir::Hidden | QDir::System);
    dir.setSorting(QDir::Unsorted);
    QStringList names;
    for (const QFileInfo &entry : dir.entryInfoList()) {
        // The System filter also admits broken links, sockets and FIFOs; this test drops them.
        if (entry.isFile())
            names.append(entry.fileName());
    }
    return names;
}

} // namespace Files
