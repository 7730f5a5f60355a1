#pragma once

#include <QString>
#include <QStringList>

// Which playlist entry follows the one that just ended.
struct PlaylistStep {
    qint32 playIndex;
    QString currentFile; // empty: nothing follows
    bool start;          // false: playback stops
};

// The entry after `playIndex` in `paths` (the playlist's path list); with `loop` the
// list wraps to its first entry after the last.
PlaylistStep nextEntry(qint32 playIndex, const QString &currentFile, const QStringList &paths,
                       bool loop);
