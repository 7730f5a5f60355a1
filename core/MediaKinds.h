#pragma once

#include <QString>
#include <QStringList>

// The kinds of file the song manager takes and the open dialogs offer.
namespace MediaKinds {

// The masks a directory's songs are added by, in this order: the five classic kinds
// first, then the kinds KTV libraries hold today ("*.dat", ..., "*.ogg").
const QStringList &scanMasks();
// Whether the song manager takes `path` as a song (any letter case).
bool isSong(const QString &path);
// `classic` (a "description|patterns|..." filter) with "all media the player plays" as
// its second choice.
QString withAllMedia(const QString &classic);

} // namespace MediaKinds
