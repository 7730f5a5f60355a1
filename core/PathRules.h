#pragma once

#include <QString>

// Path helpers shared by playback and the library.
namespace PathRules {

// The text after the last path separator.
QString fileNamePart(const QString &path);

// From the last "." of the file-name part on (".mp3"), empty when there is none.
QString extension(const QString &path);

// Same path with the extension replaced; a path without one gets newExtension appended.
QString replaceExtension(const QString &path, const QString &newExtension);

// Whether the extension (any letter case) is `ext` (with its dot).
bool hasExtension(const QString &path, const QString &ext);

// Files whose picture the player shows in the video area.
bool isVideoFile(const QString &path);

} // namespace PathRules
