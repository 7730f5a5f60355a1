#pragma once

#include <QString>

// What can be known about a file before the media engine is asked to open it. The
// engine would otherwise expand a folder or a playlist into other files (some of them
// possibly on the network) or block on a FIFO; the player plays local media files only.
namespace MediaFileCheck {

// Why `path` cannot be a playable medium ("文件不存在", "是文件夹，不是媒体文件", ...);
// empty when it may be one. Never blocks: special files are judged by their type alone.
QString whyNotPlayable(const QString &path);

} // namespace MediaFileCheck
