#include "core/MediaKinds.h"

#include "core/PathRules.h"

namespace MediaKinds {

const QStringList &scanMasks()
{
    static const QStringList masks = {
        // The classic kinds, in the order a directory's songs have always been added.
        QStringLiteral("*.dat"), QStringLiteral("*.mp3"), QStringLiteral("*.avi"), QStringLiteral("*.mpeg"),
        QStringLiteral("*.wav"),
        // What KTV libraries hold today; the engine plays them all.
        QStringLiteral("*.mpg"), QStringLiteral("*.vob"), QStringLiteral("*.mkv"), QStringLiteral("*.mp4"),
        QStringLiteral("*.ts"), QStringLiteral("*.m2ts"), QStringLiteral("*.wmv"), QStringLiteral("*.flv"),
        QStringLiteral("*.m4a"), QStringLiteral("*.flac"), QStringLiteral("*.ogg"),
        // A karaoke disc's graphics; its sound is the audio file of the same name.
        QStringLiteral("*.cdg")};
    return masks;
}

bool isSong(const QString &path)
{
    for (const QString &mask : scanMasks())
        if (PathRules::hasExtension(path, mask.mid(1)))
            return true;
    return false;
}

QString withAllMedia(const QString &classic)
{
    QStringList parts = classic.split(QLatin1Char('|'));
    const QString all = scanMasks().join(QLatin1Char(';'));
    parts.insert(qMin<qsizetype>(2, parts.size()), QStringLiteral("所有可播放的文件"));
    parts.insert(qMin<qsizetype>(3, parts.size()), all);
    return parts.join(QLatin1Char('|'));
}

} // namespace MediaKinds
