#pragma once

#include <QString>
#include <QTemporaryDir>

// Files a real song collection holds that are not playable media, made on request in a
// temporary folder, each under a media file's name:
//
//   BadMedia bad;
//   device.setFileName(bad.path(BadMedia::PlaylistInMp3, "http://127.0.0.1:8080/a.mp3"));
class BadMedia {
public:
    enum Kind {
        ZeroBytes,     // an empty "empty.mp3"
        RandomBytes,   // "noise.avi": bytes no engine recognises
        Truncated,     // "cut.avi": the first tenth of a real video (pass it as `source`)
        Folder,        // a folder "album.mp3" with a playable song inside (pass it)
        PlaylistInMp3, // "list.mp3" holding M3U text with one line (pass the line)
        Fifo,          // a named pipe "pipe.mp3": opening it would block
        DeviceNode,    // "device.mp3": a symbolic link to /dev/zero
        HugePicture,   // "huge.avi": one 10000x10000 frame
        Missing,       // "gone.mp3", which does not exist
    };

    BadMedia();

    // `argument`: the source file of Truncated and Folder, the line of PlaylistInMp3. Empty when
    // the file could not be made (the reason is logged).
    QString path(Kind kind, const QString &argument = {});
    static const char *name(Kind kind);

private:
    QTemporaryDir m_dir;
};
