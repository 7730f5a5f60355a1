#include "desktop/Files.h"

#include "core/AppError.h"
#include "core/ErrorText.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStringDecoder>

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <memory>
#include <sys/stat.h>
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
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    // File systems without renameat2: link fails when the target exists.
    if (::link(source.constData(), target.constData()) != 0)
        return false;
    ::unlink(source.constData());
    return true;
}

QString writeWhole(const QString &path, const QByteArray &bytes)
{
    // Written beside it under another name, which takes the file's name once complete;
    // a file left uncommitted is removed.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return fileWriteReason(file.error(), file.errorString());
    // A write that fills the disk stores part and tells nothing: the next one says why.
    for (qint64 written = 0; written < bytes.size();) {
        const qint64 more = file.write(bytes.constData() + written, bytes.size() - written);
        if (more <= 0)
            return fileWriteReason(file.error(), file.errorString());
        written += more;
    }
    if (!file.commit())
        return fileWriteReason(file.error(), file.errorString());
    return QString();
}

bool exists(const QString &path)
{
    const QFileInfo info(path);
    return info.exists() && !info.isDir();
}

QRegularExpression maskPattern(const QString &mask)
{
    return QRegularExpression::fromWildcard(mask, Qt::CaseInsensitive);
}

MatchingFiles regularFiles(const QString &directory, const QString &mask)
{
    // Read with the raw bytes of the names: a name that is not UTF-8 must be noticed,
    // not decoded into a different name.
    auto readError = [&directory](int error) {
        return AppError(QStringLiteral("无法读取目录 %1: %2")
                            .arg(QDir::toNativeSeparators(QDir::cleanPath(directory)),
                                 QString::fromLocal8Bit(std::strerror(error))));
    };
    const std::unique_ptr<DIR, int (*)(DIR *)> dir(::opendir(QFile::encodeName(directory).constData()),
                                                    &::closedir);
    if (!dir)
        throw readError(errno);
    const QRegularExpression pattern = maskPattern(mask);
    MatchingFiles found;
    for (;;) {
        errno = 0;
        const dirent *entry = ::readdir(dir.get());
        if (!entry)
            break;
        // A leading byte-order mark is part of the name.
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
        const QString name = utf8.decode(QByteArrayView(entry->d_name));
        struct stat info;
        if (!pattern.match(name).hasMatch() || ::fstatat(::dirfd(dir.get()), entry->d_name, &info, 0) != 0
            || !S_ISREG(info.st_mode))
            continue;
        if (utf8.hasError())
            found.undecodable.append(QByteArray(entry->d_name));
        else
            found.names.append(name);
    }
    if (errno != 0)
        throw readError(errno);
    return found;
}

} // namespace Files
