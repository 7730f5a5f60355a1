// The background analysis of the songs' sound:
//   (a) throughput: 4-minute songs (two-track MKV and MPEG-PS, stereo WAV, a real voice
//       over a chord) analysed one after another on one core, as the job does (goal: at
//       least 30 songs a minute);
//   (b) its effect on a 1280x720 H.264 video playing through the software path in a
//       window: frames dropped (goal: 0) and the CPU of the process, with and without the
//       analysis running beside it, in interleaved pairs.
// The whole process is pinned to the first `cores` cores (default 2: a small machine);
// the analysis runs as the player's does: each song in a process of its own (the program
// itself) at the lowest priority on the last of them.
//
//   tests/support/own-display build/bench/bench_analysis [cores]
#include "analysis/SoundProcess.h"
#include "bench/Median.h"
#include "bench/ProcessCpu.h"
#include "engine/MediaDevice.h"
#include "tests/support/MediaFixtures.h"
#include "tests/support/TestEnvironment.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

#include <atomic>
#include <cstdio>
#include <sched.h>
#include <thread>
#include <vector>

namespace {

constexpr int SongSeconds = 240;
constexpr int PlaySeconds = 20;
constexpr int Pairs = 3;

struct Playing {
    double processCpu = 0; // share of one core
    qint64 dropped = 0;
    int songsAnalysed = 0;
};

// Plays the video for PlaySeconds; with `songs`, the analysis goes through them (again
// and again) beside it.
Playing play(const QString &video, QWidget &window, const QStringList &songs)
{
    std::atomic<bool> stop = false;
    std::atomic<int> analysed = 0;
    std::thread analysis;
    if (!songs.isEmpty())
        analysis = std::thread([&] {
            for (int i = 0; !stop; ++i) {
                SoundProcess::analyse(VANTO_EXECUTABLE, songs[i % songs.size()], stop,
                                      SoundProcess::Priority::WhenIdle);
                if (!stop)
                    ++analysed;
            }
            SoundProcess::endChild();
        });
    MediaDevice device(MediaDevice::RenderPath::Software, {{"ao", "null"}, {"ao-null-untimed", "no"}});
    device.setDisplay(&window);
    device.setDisplayArea(window.rect());
    device.setFileName(video);
    device.open();
    device.play();
    QTest::qWait(500);
    const qint64 droppedBefore = device.droppedFrames();
    const double before = processCpuSeconds();
    QElapsedTimer wall;
    wall.start();
    QTest::qWait(PlaySeconds * 1000 - 1000);
    Playing result;
    result.processCpu = (processCpuSeconds() - before) / (wall.nsecsElapsed() / 1e9);
    result.dropped = device.droppedFrames() - droppedBefore;
    device.close();
    stop = true;
    if (analysis.joinable())
        analysis.join();
    result.songsAnalysed = analysed;
    return result;
}

} // namespace

int main(int argc, char **argv)
{
    const int cores = argc > 1 ? std::max(1, std::atoi(argv[1])) : 2;
    cpu_set_t first;
    CPU_ZERO(&first);
    for (int cpu = 0; cpu < cores; ++cpu)
        CPU_SET(cpu, &first);
    sched_setaffinity(0, sizeof first, &first);
    TestEnvironment env;
    QApplication app(argc, argv);
    MediaFixtures media;
    using VoiceAt = MediaFixtures::VoiceAt;
    const QStringList songs{media.karaokeSongOf(VoiceAt::FirstTrack, ".mkv", SongSeconds),
                            media.karaokeSongOf(VoiceAt::SecondTrack, ".mpg", SongSeconds),
                            media.karaokeSongOf(VoiceAt::Left, ".wav", SongSeconds),
                            media.karaokeSongOf(VoiceAt::SecondTrack, ".mkv", SongSeconds),
                            media.karaokeSongOf(VoiceAt::FirstTrack, ".mpg", SongSeconds),
                            media.karaokeSongOf(VoiceAt::Right, ".wav", SongSeconds)};
    if (songs.contains(QString())) {
        std::fprintf(stderr, "bench_analysis: the songs could not be made\n");
        return 1;
    }

    // The analysis runs at the lowest priority: whatever else runs on its core comes first,
    // so the figure only means something beside the machine's load.
    QFile loadAverage("/proc/loadavg");
    if (loadAverage.open(QIODevice::ReadOnly))
        std::printf("load average before the run: %s", loadAverage.readLine().constData());

    // (a) One song after another on one core, as the job takes them.
    std::vector<double> seconds;
    std::thread([&] {
        const std::atomic<bool> notCanceled = false;
        for (const QString &song : songs) {
            QElapsedTimer clock;
            clock.start();
            const SongSound sound = SoundProcess::analyse(VANTO_EXECUTABLE, song, notCanceled, SoundProcess::Priority::WhenIdle);
            seconds.push_back(clock.nsecsElapsed() / 1e9);
            std::printf("  %s: %.2f s, %s\n", qPrintable(QFileInfo(song).fileName()), seconds.back(),
                        qPrintable(storedWord(sound.accompaniment)));
        }
        SoundProcess::endChild();
    }).join();
    double total = 0;
    for (const double s : seconds)
        total += s;
    std::printf("analysis: %.1f songs of 4 minutes a minute on one core (%d songs in %.1f s; median %.2f s a song; "
                "goal >= 30)\n",
                60.0 * seconds.size() / total, int(seconds.size()), total, median(seconds));

    // (b) A 720p video in a window, with and without the analysis beside it.
    QTemporaryDir dir;
    const QString video = video720p(dir, PlaySeconds + 5);
    if (video.isEmpty()) {
        std::fprintf(stderr, "bench_analysis: the video could not be made\n");
        return 1;
    }
    QWidget window;
    window.resize(1280, 720);
    window.show();
    if (!QTest::qWaitForWindowExposed(&window))
        std::printf("the window was not shown on the screen\n");
    std::vector<double> without;
    std::vector<double> with;
    qint64 droppedWithout = 0;
    qint64 droppedWith = 0;
    for (int pair = 0; pair < Pairs; ++pair) {
        const Playing alone = play(video, window, {});
        const Playing beside = play(video, window, songs);
        without.push_back(alone.processCpu * 100);
        with.push_back(beside.processCpu * 100);
        droppedWithout += alone.dropped;
        droppedWith += beside.dropped;
        std::printf("pair %d: alone %.1f %% of a core, %lld dropped; with the analysis %.1f %% (%d songs "
                    "analysed meanwhile), %lld dropped\n",
                    pair + 1, alone.processCpu * 100, static_cast<long long>(alone.dropped),
                    beside.processCpu * 100, beside.songsAnalysed, static_cast<long long>(beside.dropped));
    }
    std::printf("720p on %d cores: CPU of the process %.1f %% of a core alone, %.1f %% with the analysis "
                "(medians of %d pairs); frames dropped %lld alone, %lld with the analysis (goal 0)\n",
                cores, median(without), median(with), Pairs, static_cast<long long>(droppedWithout),
                static_cast<long long>(droppedWith));
    return 0;
}
