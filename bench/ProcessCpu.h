#pragma once

// What the side-by-side benches measure a playing process with, and play.
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <ctime>

// CPU time this process has used, all its threads, in seconds.
inline double processCpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return now.tv_sec + now.tv_nsec / 1e9;
}

// A 1280x720 H.264 video of `seconds` (testsrc2, 30 frames a second) with a 440 Hz tone,
// made in `dir`; empty when ffmpeg failed.
inline QString video720p(const QTemporaryDir &dir, int seconds)
{
    const QString file = dir.filePath("720p.mp4");
    QProcess ffmpeg;
    ffmpeg.start("ffmpeg", {"-loglevel", "error", "-y", "-f", "lavfi", "-i",
                            QString("testsrc2=size=1280x720:rate=30:duration=%1").arg(seconds), "-f", "lavfi", "-i",
                            QString("sine=frequency=440:duration=%1").arg(seconds), "-c:v", "libx264", "-preset",
                            "veryfast", "-pix_fmt", "yuv420p", "-c:a", "aac", file});
    return ffmpeg.waitForFinished(600000) && ffmpeg.exitCode() == 0 ? file : QString();
}
