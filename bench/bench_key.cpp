// The key change while a song plays: the CPU it adds to the player's process (goal: at
// most 15 % of one core) and how long a step takes to reach the engine (goal: at most
// 50 ms, on top of the player's 20 ms audio buffer). A 12 s stereo 48 kHz song through a
// real-time silent output, at the original key and at +2 in turns, 3 pairs.
//   bench_key
#include "bench/Median.h"
#include "bench/ProcessCpu.h"
#include "engine/MediaDevice.h"
#include "tests/support/TestEnvironment.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <cstdio>
#include <ctime>
#include <vector>

namespace {

constexpr int PlaySeconds = 8;
constexpr int Pairs = 3;
constexpr int Steps = 12;

// CPU of this process per second of playing at `semitones`.
double cpuWhilePlaying(const QString &song, int semitones)
{
    MediaDevice device(MediaDevice::RenderPath::Software,
                       {{"ao", "null"}, {"ao-null-buffer", "0.02"}, {"ao-null-untimed", "no"}});
    device.setPitch(std::pow(2.0, semitones / 12.0));
    device.setFileName(song);
    device.open();
    device.play();
    QTest::qWait(500); // past the start
    const double before = processCpuSeconds();
    QElapsedTimer wall;
    wall.start();
    QTest::qWait(PlaySeconds * 1000);
    const double used = processCpuSeconds() - before;
    const double seconds = wall.nsecsElapsed() / 1e9;
    device.close();
    return used / seconds;
}

// How long each step of the key takes on the calling thread, in ms.
std::vector<double> stepTimes(const QString &song)
{
    MediaDevice device(MediaDevice::RenderPath::Software,
                       {{"ao", "null"}, {"ao-null-buffer", "0.02"}, {"ao-null-untimed", "no"}});
    device.setPitch(std::pow(2.0, 1 / 12.0));
    device.setFileName(song);
    device.open();
    device.play();
    QTest::qWait(500);
    std::vector<double> times;
    for (int step = 0; step < Steps; ++step) {
        const int semitones = 1 + (step % 5); // +1 … +5, never the original: in place
        QElapsedTimer clock;
        clock.start();
        device.setPitch(std::pow(2.0, semitones / 12.0));
        times.push_back(clock.nsecsElapsed() / 1e6);
        QTest::qWait(200);
    }
    device.close();
    return times;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    TestEnvironment env;
    QApplication app(argc, argv);
    QTemporaryDir dir;
    const QString song = dir.filePath("song.wav");
    QProcess ffmpeg;
    ffmpeg.start("ffmpeg", {"-loglevel", "error", "-y", "-f", "lavfi", "-i", "anoisesrc=d=12:c=pink:r=48000",
                            "-ac", "2", song});
    if (!ffmpeg.waitForFinished(60000) || ffmpeg.exitCode() != 0) {
        std::fprintf(stderr, "bench_key: ffmpeg failed\n");
        return 1;
    }
    std::vector<double> added;
    for (int pair = 0; pair < Pairs; ++pair) {
        const double original = cpuWhilePlaying(song, 0);
        const double shifted = cpuWhilePlaying(song, 2);
        added.push_back((shifted - original) * 100);
        std::printf("pair %d: original key %.1f %%, +2 %.1f %% of one core\n", pair + 1, original * 100, shifted * 100);
    }
    const std::vector<double> steps = stepTimes(song);
    std::printf("key +2: CPU added %.1f %% of one core (median of %d pairs; goal <= 15 %%)\n", median(added), Pairs);
    std::printf("a step of the key: %.2f ms to reach the engine (median of %d; max %.2f; goal <= 50 ms)\n",
                median(steps), Steps, *std::max_element(steps.begin(), steps.end()));
    return 0;
}
