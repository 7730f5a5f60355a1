#pragma once

#include <QString>
#include <QStringList>

#include <functional>

// Which playlist entry follows the one that just ended.
struct PlaylistStep {
    qint32 playIndex;
    QString currentFile; // empty: nothing follows
    bool start;          // false: playback stops
};

// The playlist's paths as the advance reads them: how many, and one of them by index,
// so a list of a million entries is not copied for it.
struct PlaylistPaths {
    qint32 count;
    std::function<QString(qint32 index)> at;

    static PlaylistPaths of(const QStringList &paths);
};

// The entry after `playIndex` in `paths`; with `loop` the list wraps to its first
// entry after the last.
PlaylistStep nextEntry(qint32 playIndex, const QString &currentFile, const PlaylistPaths &paths, bool loop);
