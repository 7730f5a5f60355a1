/*
 * Adjusts what a directory scan finds: a playing file is listed under its own name, a sound
 * belonging to a ".cdg" is recognised, and a found path becomes a record.
 */
#include "core/ScanRules.h"

#include "core/PathRules.h"

namespace ScanRules {

namespace {
bool inDirectory(const QString &path, const QString &directory)
{
    return path.startsWith(directory) && !path.mid(directory.size()).contains(QLatin1Char('/'));
}
} // namespace

QStringList withOwnNames(const QStringList &names, const QString &directory, const QString &mask,
                         const PendingRename &playing)
{
    if (playing.to.isEmpty() || !inDirectory(playing.to, directory))
        return names;
    const QString extension = mask.mid(1); // "*.dat" -> ".dat"
    QStringList result = names;
    // Playing "/s/a.dat" as "/s/a.mpeg", the mask "*.mpeg" loses a.mpeg and the mask "*.dat" gains
    // a.dat.
    if (PathRules::hasExtension(playing.to, extension))
        result.removeAll(PathRules::fileNamePart(playing.to));
    if (PathRules::hasExtension(playing.from, extension) && inDirectory(playing.from, directory))
        result.append(PathRules::fileNamePart(playing.from));
    return result;
}

bool isCdgSound(const QString &path, const std::function<bool(const QString &)> &exists)
{
    // The graphics file must also lead back to this very path, so another file that merely shares
    // its base name is not taken for the sound.
    for (const QString &cdg : {QStringLiteral(".cdg"), QStringLiteral(".CDG")})
        if (const QString graphics = PathRules::replaceExtension(path, cdg);
            exists(graphics) && PathRules::cdgAudioFor(graphics, exists) == path)
            return true;
    return false;
}

SongRecord scannedRecord(const QString &path)
{
    // Itemno and Name stay empty here; the number has to be known before a display name can be
    // built.
    SongRecord record;
    record[SongRecord::Language] = SongRules::scannedLanguage();
    record[SongRecord::Sing] = SongRules::orUnknown(QString());
    record[SongRecord::Special] = SongRules::orUnknown(QString());
    record[SongRecord::Path] = path;
    return record;
}

} // namespace ScanRules
