#pragma once

#include <QString>

#include <functional>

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

// A karaoke ".cdg" file: graphics only, its sound in an audio file of the same name.
bool isCdg(const QString &path);
// The audio file a ".cdg" file plays with: the same path with an audio extension
// (".mp3", ".wav", ".ogg", ".flac", ".m4a", in that order, any letter case), the first
// that `exists`; empty when there is none, or for a path that is no ".cdg".
QString cdgAudioFor(const QString &path, const std::function<bool(const QString &)> &exists);

} // namespace PathRules
