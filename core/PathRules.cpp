/*
 * Works on path text alone and never touches the disk; cdgAudioFor() leaves that question to the
 * caller's `exists`. The extension functions all rest on extensionStart(), so they agree on what
 * counts as an extension.
 */
#include "core/PathRules.h"

#include <QStringList>

namespace PathRules {

QString fileNamePart(const QString &path)
{
    // Without a slash lastIndexOf gives -1, so the cut starts at 0 and the whole path is the name.
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

static qsizetype extensionStart(const QString &path)
{
    const qsizetype nameStart = path.lastIndexOf(QLatin1Char('/')) + 1;
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    // A dot in a folder name does not count: in "/a.b/song" the dot is at 2 and the name starts at
    // 5. A name such as ".mp3" is all extension.
    return dot >= nameStart ? dot : -1;
}

QString extension(const QString &path)
{
    const qsizetype dot = extensionStart(path);
    return dot < 0 ? QString() : path.mid(dot);
}

QString replaceExtension(const QString &path, const QString &newExtension)
{
    const qsizetype dot = extensionStart(path);
    return (dot < 0 ? path : path.left(dot)) + newExtension;
}

bool hasExtension(const QString &path, const QString &ext)
{
    return extension(path).compare(ext, Qt::CaseInsensitive) == 0;
}

bool isVideoFile(const QString &path)
{
    // The first three are the classic VCD/desktop video files; the rest are what
    // people play today and the engine reads just as well.
    static const QStringList video = {
        QStringLiteral(".dat"), QStringLiteral(".mpeg"), QStringLiteral(".avi"),
        QStringLiteral(".mpg"), QStringLiteral(".mp4"),  QStringLiteral(".m4v"),
        QStringLiteral(".mkv"), QStringLiteral(".webm"), QStringLiteral(".mov"),
        QStringLiteral(".wmv"), QStringLiteral(".flv"),  QStringLiteral(".ts"),
        QStringLiteral(".vob"), QStringLiteral(".cdg"),
    };
    // A path without an extension gives an empty string, which is not in the list.
    return video.contains(extension(path), Qt::CaseInsensitive);
}

bool isCdg(const QString &path)
{
    return hasExtension(path, QStringLiteral(".cdg"));
}

QString cdgAudioFor(const QString &path, const std::function<bool(const QString &)> &exists)
{
    if (!isCdg(path))
        return {};
    // Both spellings of one extension are tried before the next: "x.mp3", "x.MP3", then "x.wav".
    // The search stops at the first hit, so `exists` is called at most ten times.
    for (const char *audio : {".mp3", ".wav", ".ogg", ".flac", ".m4a"})
        for (const QString &written : {QString::fromLatin1(audio), QString::fromLatin1(audio).toUpper()})
            if (const QString candidate = replaceExtension(path, written); exists(candidate))
                return candidate;
    return {};
}

} // namespace PathRules
