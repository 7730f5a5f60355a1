/*
 * Creates unusual or broken inputs on request in a temporary folder that lives as long as the
 * object. The kind picks a fixed name, a file already there is handed back as it is, and otherwise
 * one branch of a switch creates it. A failed creation ends in a warning and an empty path.
 */
#include "tests/support/BadMedia.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>

#include <sys/stat.h>

namespace {

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

QByteArray randomBytes(qsizetype size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    // Fixed seed: the same noise every run; "RIFF" or any other magic never comes up.
    QRandomGenerator generator(7);
    // Setting the top bit keeps each byte in 0x80 to 0xFF: a draw of 0x12 becomes 0x92, so no
    // ASCII letter can occur.
    for (char &byte : bytes)
        byte = char(0x80 | generator.bounded(0x80));
    return bytes;
}

} // namespace

BadMedia::BadMedia() = default;

const char *BadMedia::name(Kind kind)
{
    switch (kind) {
    case ZeroBytes: return "empty.mp3";
    case RandomBytes: return "noise.avi";
    case Truncated: return "cut.avi";
    case Folder: return "album.mp3";
    case PlaylistInMp3: return "list.mp3";
    case Fifo: return "pipe.mp3";
    case DeviceNode: return "device.mp3";
    case HugePicture: return "huge.avi";
    case Missing: return "gone.mp3";
    }
    return "";
}

QString BadMedia::path(Kind kind, const QString &argument)
{
    const QString path = m_dir.filePath(QString::fromLatin1(name(kind)));
    // The name depends on the kind alone, so a second call with another `argument` returns the
    // first file unchanged.
    if (QFileInfo::exists(path) || kind == Missing)
        return path;
    bool made = false;
    switch (kind) {
    case ZeroBytes:
        made = writeFile(path, {});
        break;
    case RandomBytes:
        made = writeFile(path, randomBytes(64 * 1024));
        break;
    case Truncated: {
        // A tenth, but at least one byte: 1000 bytes give 100, and 5 bytes give 1 rather than 0.
        QFile source(argument);
        made = source.open(QIODevice::ReadOnly)
               && writeFile(path, source.read(qMax<qint64>(source.size() / 10, 1)));
        break;
    }
    case Folder:
        made = QDir().mkpath(path) && QFile::copy(argument, path + "/inside.wav");
        break;
    case PlaylistInMp3:
        made = writeFile(path, "#EXTM3U\n" + argument.toUtf8() + "\n");
        break;
    case Fifo:
        // mkfifo() creates the entry without opening it, so this step cannot block.
        made = ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0;
        break;
    case DeviceNode:
        made = QFile::link(QStringLiteral("/dev/zero"), path);
        break;
    case HugePicture: {
        QProcess ffmpeg;
        ffmpeg.start("ffmpeg", {"-loglevel", "error", "-y", "-f", "lavfi", "-i",
                                "color=c=red:s=10000x10000:d=1:r=1", "-frames:v", "1",
                                "-c:v", "mjpeg", "-q:v", "31", path});
        made = ffmpeg.waitForFinished(120000) && ffmpeg.exitCode() == 0;
        if (!made)
            qWarning("ffmpeg: %s", ffmpeg.readAllStandardError().constData());
        break;
    }
    case Missing:
        break;
    }
    if (!made) {
        qWarning("could not make %s", name(kind));
        return {};
    }
    return path;
}
