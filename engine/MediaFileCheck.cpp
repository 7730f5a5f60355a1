#include "engine/MediaFileCheck.h"

#include <QFile>
#include <QStringDecoder>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Every media format the engine reads starts with binary bytes within its first few
// kilobytes; a head that is all text is a playlist (M3U, PLS, HLS), a concat list or
// some other document.
constexpr qsizetype headBytes = 4096;

bool isTextHead(const QByteArray &head)
{
    for (const char c : head) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 && byte != '\t' && byte != '\n' && byte != '\r' && byte != '\f')
            return false;
    }
    // Stateful: a character cut by the end of the head is held back, not an error.
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString decoded = utf8(head);
    return !utf8.hasError() && !decoded.isEmpty();
}

QByteArray readHead(const QByteArray &path)
{
    const int fd = ::open(path.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return {};
    QByteArray head(headBytes, Qt::Uninitialized);
    const ssize_t got = ::read(fd, head.data(), size_t(head.size()));
    ::close(fd);
    head.truncate(got > 0 ? qsizetype(got) : 0);
    return head;
}

} // namespace

namespace MediaFileCheck {

QString whyNotPlayable(const QString &path)
{
    const QByteArray native = QFile::encodeName(path);
    struct stat info = {};
    if (path.isEmpty() || ::stat(native.constData(), &info) != 0)
        return QStringLiteral("文件不存在");
    if (S_ISDIR(info.st_mode))
        return QStringLiteral("是文件夹，不是媒体文件");
    if (!S_ISREG(info.st_mode))
        return QStringLiteral("不是普通文件（管道或设备），不能播放");
    if (info.st_size == 0)
        return QStringLiteral("是空文件");
    if (::access(native.constData(), R_OK) != 0)
        return QStringLiteral("没有读取权限");
    if (isTextHead(readHead(native)))
        return QStringLiteral("是播放列表或文本文件，不是媒体文件");
    return {};
}

} // namespace MediaFileCheck
