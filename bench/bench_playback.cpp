// Playback benchmark, side by side with the mpv command on the same files under the same
// display, every measured process pinned to the same cores (bench/PinnedProcess.h) and
// mpv run twice, with its defaults and with the player's engine settings
// (bench/MpvPeers.h); figures are medians of interleaved runs (ours, mpv, mpv with our
// settings, ours, ...) with their spread:
//   (a) time from starting a medium to its first frame on screen, for each render path,
//   (b) CPU seconds and peak memory for playing a 20 s clip to its end at the size the
//       main window's video area has maximized, for 1280x720 H.264, a 352x240 VCD and
//       1920x1080 H.264, ours on the render path the program chooses (printed),
//   (c) the gap between the end of one playlist entry and the next one's first frame,
//       through the main window's progress tick,
//   (d) the software path's picture at the main window's video sizes (as laid out and
//       maximized) against ffmpeg's bicubic scaling of the same frame (SSIM, PSNR),
//   (e) the software floor: CPU seconds of the same clips shown at their own size (no
//       scaling at all), ours on the software path beside mpv --vo=x11.
//
// usage: bench_playback [runs]     (needs a display of at least 1920x1080, e.g.
//        xvfb-run -a -s "-screen 0 1920x1080x24" ./bench/bench_playback)
//        BENCH_PLAYBACK_ONLY=be picks parts; see bench/README.md for the other settings.
//
// Our side always runs in a child process of this program (the modes below), so every
// figure starts from a fresh process as mpv's do.

#include "bench/MpvPeers.h"
#include "bench/PinnedProcess.h"
#include "bench/Spread.h"
#include "bench/Waiting.h"
#include "engine/MediaDevice.h"
#include "engine/MediaHeap.h"
#include "engine/VideoWidget.h"
#include "session/PlaybackSession.h"
#include "tests/support/PlayerProcess.h"
#include "tests/support/TestSupport.h"
#include "ui/MainWindow.h"
#include "ui/PlaylistBox.h"
#include "ui/Windows.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cctype>
#include <clocale>
#include <cstdio>
#include <unistd.h>
#include <vector>

// Xlib's macros (None, Status, ...) clash with Qt's names: after every Qt header.
#include "bench/ScreenColourProbe.h"

namespace {
using Clock = ScreenColourProbe::Clock;

const QColor red(200, 40, 40);
const QColor blue(40, 40, 200);
constexpr int videoWidth = 1280;
constexpr int videoHeight = 720;

MediaDevice::RenderPath pathNamed(const QString &name)
{
    return name == "gl"   ? MediaDevice::RenderPath::OpenGL
           : name == "sw" ? MediaDevice::RenderPath::Software
                          : MediaDevice::RenderPath::Auto;
}

// The silent output both sides play to: a fixture of the bench, not a setting compared.
const QList<QPair<QString, QString>> nullAudio = {
    {"ao", "null"}, {"ao-null-buffer", "0.02"}, {"audio-buffer", "0"}};

// ---- our side, each mode in a child process ------------------------------------------

// A top-level window at the top left that the device draws into, by default of the
// video's size.
struct VideoWindow {
    QWidget window;
    explicit VideoWindow(QSize size = QSize(videoWidth, videoHeight))
    {
        window.resize(size);
        window.move(0, 0);
        window.show();
        (void)QTest::qWaitForWindowExposed(&window);
    }
};

// Prints the ms from open() to the first frame on screen.
int firstFrameMode(const QString &path, const QString &file)
{
    MediaDevice device(pathNamed(path), nullAudio);
    VideoWindow video;
    ScreenColourProbe probe;
    const QPoint centre = video.window.mapToGlobal(video.window.rect().center());
    probe.start(centre.x(), centre.y(), red);
    const auto started = Clock::now();
    device.setDisplay(&video.window);
    device.setFileName(file);
    device.open();
    device.setDisplayArea(video.window.rect());
    device.play();
    const double openMs = msSince(started);
    if (!waitUntil([&] { return probe.seen(); }, 10000))
        return 1;
    std::printf("%.1f %.1f\n", msSince(started, probe.seenAt()), openMs);
    return 0;
}

// Plays the file to its end in a shown window of the given size, then prints the render
// path that drew it and exits.
int playMode(const QString &path, const QString &file, QSize size)
{
    MediaDevice device(pathNamed(path), nullAudio);
    VideoWindow video(size);
    QObject::connect(&device, &MediaDevice::modeChanged, [](MediaDevice::Mode mode) {
        if (mode == MediaDevice::Mode::Stopped)
            QCoreApplication::quit();
    });
    device.setDisplay(&video.window);
    device.setFileName(file);
    device.open();
    device.setDisplayArea(video.window.rect());
    device.play();
    const int status = QCoreApplication::exec();
    std::printf("%s\n", device.renderPath() == MediaDevice::RenderPath::OpenGL ? "OpenGL" : "software");
    return status;
}

// Plays a red and a blue entry of the library in a loop through the main window. At each
// end it calls the progress tick at once and prints: the ms from the end until the next
// entry's frame is on screen, the ms from the previous entry's first frame to this one's,
// and how long the tick itself took.
int gapMode(const QString &red, const QString &blue, int gaps)
{
    // Entries play from the library's records, as the program's do.
    writeLibrary({red, blue});
    ShownPlayer player;
    auto *names = control<PlaylistBox>(mainform, "sb");
    if (!waitUntil([&] { return names->count() == 2; }, 10000))
        return 1;
    control<QCheckBox>(mainform, "cyc")->setChecked(true);
    QTimer *tick = part<QTimer>(Windows::session(), "Timer1");
    bool ended = false;
    QObject::connect(part<MediaDevice>(Windows::session(), "MediaPlayer1"), &MediaDevice::modeChanged,
                     [&](MediaDevice::Mode mode) { ended = mode == MediaDevice::Mode::Stopped; });

    ScreenColourProbe probe;
    const QWidget *videoArea = control<QWidget>(mainform, "PaintBox1");
    const QPoint centre = videoArea->mapToGlobal(videoArea->rect().center());
    const auto watchFor = [&](const QColor &colour) { probe.start(centre.x(), centre.y(), colour); };
    watchFor(::red);
    // The first entry, double-clicked.
    names->setCurrentRow(0);
    mainform->sbDblClick();
    if (!waitUntil([&] { return probe.seen(); }, 10000))
        return 1;
    Clock::time_point previousFrame = probe.seenAt();
    for (int i = 0; i < gaps; ++i) {
        // The tick is called at the end itself, not up to a second later.
        tick->stop();
        if (!waitUntil([&] { return ended; }, 20000))
            return 1;
        ended = false;
        watchFor(i % 2 ? ::red : ::blue);
        const auto endSeen = Clock::now();
        Windows::session()->Timer1Timer();
        const double tickMs = msSince(endSeen);
        if (!waitUntil([&] { return probe.seen(); }, 10000))
            return 1;
        std::printf("%.1f %.1f %.1f\n", msSince(endSeen, probe.seenAt()),
                    msSince(previousFrame, probe.seenAt()), tickMs);
        std::fflush(stdout);
        previousFrame = probe.seenAt();
    }
    return player.errors.isEmpty() ? 0 : 1;
}

// Prints the size of the main window's video area with the window maximized.
int videoAreaMode()
{
    WindowsFixture windows;
    mainform->showMaximized();
    (void)QTest::qWaitForWindowExposed(mainform);
    // With no window manager (a bare X server) nothing maximizes the window: it takes
    // the screen's available area as one would give it.
    const QRect available = mainform->screen()->availableGeometry();
    if (!waitUntil([&] { return mainform->geometry() == available; }, 2000))
        mainform->setGeometry(available);
    const QWidget *area = control<QWidget>(mainform, "PaintBox1");
    QSize laidOut;
    // Until the layout has followed the window's size.
    if (!waitUntil([&] {
            const QSize now = area->size();
            const bool settled = now == laidOut && mainform->geometry() == available;
            laidOut = now;
            return settled;
        }, 5000))
        return 1;
    std::printf("%d %d\n", laidOut.width(), laidOut.height());
    return 0;
}

// Shows the frame at the given second, paused, in a window of the given size until it is
// ended; the driver reads the picture off the screen.
int showMode(const QString &path, const QString &file, QSize size, double seconds)
{
    MediaDevice device(pathNamed(path), nullAudio);
    VideoWindow video(size);
    device.setDisplay(&video.window);
    device.setFileName(file);
    device.open();
    device.setDisplayArea(video.window.rect());
    device.setPosition(qRound(seconds * MediaDevice::UnitsPerSecond));
    return QCoreApplication::exec();
}

QSize sizeFrom(const char *width, const char *height)
{
    return QSize(atoi(width), atoi(height));
}

int childMain(int argc, char **argv)
{
    MediaHeap::keepSmall(); // as the program's process is set up
    // As the program does (GL loaded only where there is a GPU); the forced GL path needs
    // GL loaded whatever the machine.
    if (argc > 2 && QByteArray(argv[2]) == "gl")
        QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    else
        VideoWidget::prepareApplication();
    QApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    const QString mode = argv[1];
    try {
        if (mode == "first-frame" && argc > 3)
            return firstFrameMode(argv[2], argv[3]);
        if (mode == "play" && argc > 5)
            return playMode(argv[2], argv[3], sizeFrom(argv[4], argv[5]));
        if (mode == "show" && argc > 6)
            return showMode(argv[2], argv[3], sizeFrom(argv[4], argv[5]), atof(argv[6]));
        if (mode == "gap" && argc > 4)
            return gapMode(argv[2], argv[3], atoi(argv[4]));
        if (mode == "video-area")
            return videoAreaMode();
    } catch (const std::exception &) {
    }
    std::fprintf(stderr, "bench_playback %s failed\n", argv[1]);
    return 1;
}

// ---- the driver -----------------------------------------------------------------------

using Output = PinnedProcess::Output;

// A clip played to its end for CPU and memory.
struct Clip {
    const char *name;
    QString file;
    QSize size; // the video's own
};

class Driver {
public:
    explicit Driver(int runs) : m_runs(runs)
    {
        QDir().mkpath(m_home.filePath("run"));
        QFile::setPermissions(m_home.filePath("run"),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QDir().mkpath(m_home.filePath("config/vanto"));
        QFile conf(m_home.filePath("config/vanto/mpv.conf"));
        conf.open(QIODevice::WriteOnly);
        for (const auto &[name, value] : nullAudio)
            conf.write((name + "=" + value + "\n").toUtf8());
        // Settings to try on our side without a rebuild, e.g. "sws-scaler=bicubic;sws-fast=no"
        // (the user's mpv.conf wins over the program's defaults).
        conf.write(qEnvironmentVariable("BENCH_PLAYBACK_CONF").replace(';', '\n').toUtf8() + "\n");
        std::printf("measured processes pinned to cores %s; mpv %s\n", qPrintable(benchCoresText()),
                    qPrintable(mpvVersion()));
    }

    bool makeMedia()
    {
        const QString h264 = "-c:v libx264 -preset medium -pix_fmt yuv420p -c:a aac";
        // As a VCD holds it: an MPEG-1 program stream under a .dat name.
        const QString vcd = "-c:v mpeg1video -b:v 1150k -c:a mp2 -f mpeg";
        return generate(m_red, QString("-f lavfi -i color=c=0xc82828:size=1280x720:rate=30:duration=2 "
                                       "-f lavfi -i sine=frequency=440:duration=2 %1").arg(h264))
               && generate(m_blue, QString("-f lavfi -i color=c=0x2828c8:size=1280x720:rate=30:duration=2 "
                                           "-f lavfi -i sine=frequency=440:duration=2 %1").arg(h264))
               && generate(m_long, QString("-f lavfi -i testsrc2=size=1280x720:rate=30:duration=20 "
                                           "-f lavfi -i sine=frequency=440:duration=20 %1").arg(h264))
               && generate(m_vcd, QString("-f lavfi -i testsrc2=size=352x240:rate=30:duration=20 "
                                          "-f lavfi -i sine=frequency=440:duration=20 %1").arg(vcd))
               && generate(m_1080, QString("-f lavfi -i testsrc2=size=1920x1080:rate=30:duration=20 "
                                           "-f lavfi -i sine=frequency=440:duration=20 %1").arg(h264))
               && makeStill(m_still720, QSize(videoWidth, videoHeight),
                            "-c:v libx264 -qp 0 -pix_fmt yuv420p -colorspace bt709 "
                            "-color_primaries bt709 -color_trc bt709")
               && makeStill(m_stillVcd, QSize(352, 240), vcd + " -q:v 1");
    }

    // The main window's video area maximized, as the program lays it out on this screen
    // (or BENCH_PLAYBACK_AREA=WxH, to compare with a figure measured at another size).
    bool findMaximizedArea()
    {
        if (const QStringList given = qEnvironmentVariable("BENCH_PLAYBACK_AREA").split('x'); given.size() == 2) {
            m_maximized = QSize(given[0].toInt(), given[1].toInt());
            std::printf("the maximized video area as given: %dx%d\n", m_maximized.width(), m_maximized.height());
            return !m_maximized.isEmpty();
        }
        PinnedProcess child(self({"video-area"}), m_home.path(), Output::Capture);
        const QList<QByteArray> words = child.readAll().trimmed().split(' ');
        if (!child.wait().ok || words.size() != 2)
            return false;
        m_maximized = QSize(words[0].toInt(), words[1].toInt());
        std::printf("the main window's video area maximized: %dx%d\n", m_maximized.width(),
                    m_maximized.height());
        return true;
    }

    void firstFrame()
    {
        std::printf("(a) start of a medium to its first frame on screen (1280x720 H.264, %d "
                    "interleaved runs)\n", m_runs);
        std::printf("    ours: from open() to the frame; mpv: from process start to the frame\n");
        const std::pair<QByteArray, std::vector<QByteArray>> paths[] = {
            {"gl", {"--vo=gpu", "--gpu-sw=yes"}}, {"sw", {"--vo=x11"}}};
        for (const auto &[ours, vo] : paths) {
            const std::vector<MpvPeer> peers = mpvPeers(mpvCommon(vo, {"--geometry=0:0"}));
            std::vector<double> frame, open;
            std::vector<std::vector<double>> theirs(peers.size());
            for (int i = 0; i < m_runs; ++i) {
                PinnedProcess child(self({"first-frame", ours, m_red.toUtf8()}), m_home.path(),
                                    Output::Capture);
                const QList<QByteArray> words = child.readAll().trimmed().split(' ');
                if (child.wait().ok && words.size() == 2) {
                    frame.push_back(words[0].toDouble());
                    open.push_back(words[1].toDouble());
                }
                for (size_t p = 0; p < peers.size(); ++p)
                    if (const double ms = mpvFirstFrame(peers[p].command); ms >= 0)
                        theirs[p].push_back(ms);
            }
            std::printf("    %s path (mpv %s)\n", ours == "gl" ? "OpenGL" : "software",
                        vo.front().constData());
            reportRow("first frame", "ms", 1, Spread(frame), peers, theirs);
            std::printf("      (of which open()+play() returned after %.1f ms)\n", median(open));
        }
    }

    // (b): each clip at the maximized video area, ours on the program's own render path.
    void playedMaximized()
    {
        std::printf("(b) a 20 s clip played to its end at the maximized video area %dx%d, "
                    "%d interleaved runs\n", m_maximized.width(), m_maximized.height(), m_runs);
        for (const Clip &clip : clips())
            playedSideBySide(clip, m_maximized, "auto");
    }

    // (e): each clip at its own size, ours on the software path.
    void softwareFloor()
    {
        std::printf("(e) the software floor: a 20 s clip played to its end at its own size (no "
                    "scaling), %d interleaved runs\n", m_runs);
        for (const Clip &clip : clips())
            playedSideBySide(clip, clip.size, "sw");
    }

    // (d): for each clip and size, the picture of a still clip on screen against bicubic.
    void pictures()
    {
        std::printf("(d) the software path's picture at the main window's sizes: the frame at 1 s "
                    "on screen against\n    ffmpeg scale=flags=%s of the same frame%s\n",
                    referenceScaler, m_pictures.isEmpty() ? "" : qPrintable(", saved in " + m_pictures));
        struct Still {
            const char *name;
            QString file;
            const char *matrix;
            const char *siting; // H.264's chroma is left of its pixels, MPEG-1's between
        };
        const Still stills[] = {
            {"720p", m_still720, "bt709", "in_h_chr_pos=0:in_v_chr_pos=128"},
            {"VCD", m_stillVcd, "bt601", "in_h_chr_pos=128:in_v_chr_pos=128"}};
        const QSize sizes[] = {{582, 461}, m_maximized};
        for (const Still &still : stills) {
            for (const QSize &size : sizes) {
                const QByteArray w = QByteArray::number(size.width());
                const QByteArray h = QByteArray::number(size.height());
                const QString name = QString("%1-%2x%3").arg(still.name, w, h);
                PinnedProcess ours(self({"show", "sw", still.file.toUtf8(), w, h, "1"}), m_home.path(),
                                   Output::Drop);
                const Quality q = quality(ours, size, still.file, still.matrix, still.siting,
                                          name + "-ours");
                std::printf("    %s %s: picture %dx%d, ours SSIM %.4f PSNR %.2f dB", still.name,
                            (w + "x" + h).constData(), q.picture.width(), q.picture.height(), q.ssim, q.psnr);
                const std::vector<MpvPeer> peers =
                    mpvPeers(mpvCommon({"--vo=x11"}, {sizedGeometry(size), "--start=1", "--pause"}));
                for (size_t p = 0; p < peers.size(); ++p) {
                    std::vector<QByteArray> command = peers[p].command;
                    command.push_back(still.file.toUtf8());
                    PinnedProcess mpv(command, m_home.path(), Output::Drop);
                    const Quality theirs = quality(mpv, size, still.file, still.matrix, still.siting,
                                                   name + (p ? "-mpv-tuned" : "-mpv"));
                    std::printf(";  %s %.4f %.2f dB", peers[p].name, theirs.ssim, theirs.psnr);
                }
                std::printf("\n");
                std::fflush(stdout);
            }
        }
    }

    void gap()
    {
        const int gaps = std::max(m_runs, 5);
        std::printf("(c) gap between playlist entries (two 2 s 1280x720 H.264 entries in a loop, "
                    "%d gaps)\n", gaps);
        std::printf("    ours through Tmainform::Timer1Timer -> PlayCurrent, the tick called as "
                    "soon as the end is seen\n    (the program's 1 s tick adds 0..1000 ms to "
                    "this); mpv --vo=x11 --loop-playlist on the same two files\n");
        PinnedProcess child(self({"gap", m_red.toUtf8(), m_blue.toUtf8(), QByteArray::number(gaps)}),
                            m_home.path(), Output::Capture);
        std::vector<double> endToFrame, frameToFrame, tick;
        for (const QByteArray &line : child.readAll().trimmed().split('\n')) {
            const QList<QByteArray> words = line.split(' ');
            if (words.size() == 3) {
                endToFrame.push_back(words[0].toDouble());
                frameToFrame.push_back(words[1].toDouble());
                tick.push_back(words[2].toDouble());
            }
        }
        if (!child.wait().ok)
            std::fprintf(stderr, "the gap run failed\n");
        const std::vector<MpvPeer> peers = mpvPeers(mpvCommon({"--vo=x11"}, {"--geometry=0:0"}));
        std::vector<std::vector<double>> theirs;
        for (const MpvPeer &peer : peers)
            theirs.push_back(mpvFirstFrameIntervals(peer.command, gaps));
        const Spread ours(frameToFrame);
        reportRow("first frames 2 s apart", "ms", 1, ours, peers, theirs);
        std::printf("      so the gap is %.1f ms longer than mpv's; ours from the end seen to the "
                    "next frame: %s ms\n      (of which Timer1Timer took %s ms)\n",
                    ours.median - median(theirs.front()), qPrintable(Spread(endToFrame).text(1)),
                    qPrintable(Spread(tick).text(1)));
    }

private:
    std::vector<Clip> clips() const
    {
        return {{"720p", m_long, {1280, 720}}, {"VCD", m_vcd, {352, 240}}, {"1080p", m_1080, {1920, 1080}}};
    }

    // Plays the clip to its end at `size`, ours on `path` and both mpv peers on the video
    // output like the path ours took, in interleaved runs; prints CPU seconds, peak
    // memory and wall time.
    void playedSideBySide(const Clip &clip, QSize size, const QByteArray &path)
    {
        const QByteArray w = QByteArray::number(size.width());
        const QByteArray h = QByteArray::number(size.height());
        std::vector<double> cpu, peak, wall;
        std::vector<std::vector<double>> mpvCpu(2), mpvPeak(2), mpvWall(2);
        QByteArray tookPath, vo;
        std::vector<MpvPeer> peers;
        for (int i = 0; i < m_runs; ++i) {
            PinnedProcess ours(self({"play", path, clip.file.toUtf8(), w, h}), m_home.path(),
                               Output::Capture);
            const QByteArray printed = ours.readAll().trimmed();
            const Usage us = ours.wait();
            if (!us.ok) {
                std::fprintf(stderr, "%s: our playback run failed\n", clip.name);
                continue;
            }
            tookPath = printed;
            vo = printed == "OpenGL" ? "--vo=gpu" : "--vo=x11";
            peers = mpvPeers(mpvCommon({vo}, {sizedGeometry(size)}));
            std::vector<Usage> them;
            for (const MpvPeer &peer : peers) {
                std::vector<QByteArray> command = peer.command;
                command.push_back(clip.file.toUtf8());
                them.push_back(PinnedProcess(command, m_home.path(), Output::Drop).wait());
            }
            if (!them[0].ok || !them[1].ok) {
                std::fprintf(stderr, "%s: an mpv playback run failed\n", clip.name);
                continue;
            }
            cpu.push_back(us.cpuSeconds);
            peak.push_back(us.peakMiB);
            wall.push_back(us.wallSeconds);
            for (size_t p = 0; p < them.size(); ++p) {
                mpvCpu[p].push_back(them[p].cpuSeconds);
                mpvPeak[p].push_back(them[p].peakMiB);
                mpvWall[p].push_back(them[p].wallSeconds);
            }
        }
        if (peers.empty())
            return;
        std::printf("    %s at %dx%d: ours on the %s path, mpv %s\n", clip.name, size.width(),
                    size.height(), tookPath.constData(), vo.constData());
        reportRow("CPU", "s", 2, Spread(cpu), peers, mpvCpu);
        reportRow("peak memory", "MiB", 0, Spread(peak), peers, mpvPeak);
        reportRow("wall", "s", 2, Spread(wall), peers, mpvWall);
    }

    // One figure, ours beside each peer with the ratio.
    static void reportRow(const char *what, const char *unit, int decimals, const Spread &ours,
                          const std::vector<MpvPeer> &peers, const std::vector<std::vector<double>> &theirs)
    {
        std::printf("      %-22s ours %s %s", what, qPrintable(ours.text(decimals)), unit);
        for (size_t p = 0; p < peers.size(); ++p) {
            const Spread peer(theirs[p]);
            std::printf(" | %s %s, ratio %.2f", peers[p].name, qPrintable(peer.text(decimals)),
                        peer.median > 0 ? ours.median / peer.median : 0.0);
        }
        std::printf("\n");
        std::fflush(stdout);
    }

    // What both peers are given: the video output, the bench's silent output, and `more`.
    static std::vector<QByteArray> mpvCommon(const std::vector<QByteArray> &vo,
                                             const std::vector<QByteArray> &more)
    {
        std::vector<QByteArray> common = vo;
        const std::vector<QByteArray> audio = mpvArguments(nullAudio);
        common.insert(common.end(), audio.begin(), audio.end());
        common.insert(common.end(), more.begin(), more.end());
        return common;
    }

    static QString mpvVersion()
    {
        QProcess mpv;
        mpv.start("mpv", {"--version"});
        mpv.waitForFinished(10000);
        return QString::fromUtf8(mpv.readAll()).section('\n', 0, 0).section(' ', 1, 1);
    }

    // Bicubic, with the chroma at full resolution: without full_chroma_int ffmpeg's
    // scaler computes RGB from chroma at half the output's width, a worse picture than
    // either player shows (it scores mpv's own defaults at SSIM 0.91). The chroma is
    // placed where the codec puts it (the clip's `siting`), as the players place it.
    static constexpr const char *referenceScaler = "bicubic+full_chroma_int+accurate_rnd";

    struct Quality {
        QRect picture; // where the picture lies in the video area
        double ssim = 0;
        double psnr = 0;
    };

    // Reads the shown picture off the screen (the window is at the top left), ends the
    // child, and compares the picture with the bicubic reference of the same frame.
    Quality quality(PinnedProcess &child, QSize area, const QString &still, const char *matrix,
                    const char *siting, const QString &name) const
    {
        Quality result;
        const QImage shown = shownPicture(area, aspectOf(still));
        child.kill();
        if (shown.isNull()) {
            std::fprintf(stderr, "%s: no picture on screen\n", qPrintable(name));
            return result;
        }
        result.picture = pictureRect(shown);
        const QString dir = m_pictures.isEmpty() ? m_media.path() : m_pictures;
        const QString oursPng = dir + "/" + name + ".png";
        const QString sizeName = QString("%1x%2").arg(result.picture.width()).arg(result.picture.height());
        const QString referencePng = QString("%1/%2-%3-bicubic.png")
                                         .arg(dir, QFileInfo(still).completeBaseName(), sizeName);
        shown.copy(result.picture).save(oursPng);
        if (!generate(referencePng,
                      {"-ss", "1", "-i", still, "-frames:v", "1", "-vf",
                       QString("scale=%1:%2:flags=%3:in_color_matrix=%4:in_range=tv:out_range=pc:%5")
                           .arg(result.picture.width()).arg(result.picture.height())
                           .arg(referenceScaler, matrix, siting)}))
            return result;
        QProcess ffmpeg;
        ffmpeg.setProcessChannelMode(QProcess::MergedChannels);
        ffmpeg.start("ffmpeg", {"-nostdin", "-hide_banner", "-i", oursPng, "-i", referencePng,
                                "-filter_complex",
                                "[0:v]split[a][b];[1:v]split[c][d];[a][c]ssim;[b][d]psnr", "-f",
                                "null", "-"});
        ffmpeg.waitForFinished(60000);
        const QString log = QString::fromUtf8(ffmpeg.readAll());
        const QRegularExpressionMatch ssim = QRegularExpression(R"(SSIM .* All:([0-9.]+))").match(log);
        const QRegularExpressionMatch psnr = QRegularExpression(R"(PSNR .* average:([0-9.inf]+))").match(log);
        result.ssim = ssim.hasMatch() ? ssim.captured(1).toDouble() : 0;
        result.psnr = psnr.hasMatch() ? psnr.captured(1).toDouble() : 0;
        return result;
    }

    // The display aspect of a clip's picture (width / height).
    static double aspectOf(const QString &file)
    {
        QProcess probe;
        probe.start("ffprobe", {"-v", "error", "-select_streams", "v:0", "-show_entries",
                                "stream=width,height", "-of", "csv=p=0", file});
        probe.waitForFinished(30000);
        const QList<QByteArray> words = probe.readAll().trimmed().split(',');
        return words.size() == 2 && words[1].toDouble() > 0 ? words[0].toDouble() / words[1].toDouble()
                                                            : 0;
    }

    // The top-left area of the screen once it holds a picture of the clip's aspect
    // between black bars and two reads in a row agree; null after 20 s. (Before the
    // frame the area shows black or the root window's pattern, neither of that aspect.)
    static QImage shownPicture(QSize area, double aspect)
    {
        ScreenColourProbe screen;
        QImage previous;
        const auto deadline = Clock::now() + std::chrono::seconds(20);
        while (Clock::now() < deadline) {
            const QImage now = screenArea(screen.display(), area);
            const QRect picture = now.isNull() ? QRect() : pictureRect(now);
            const bool framed = picture.height() > area.height() / 4
                                && std::abs(double(picture.width()) / picture.height() - aspect)
                                       < 0.01 * aspect;
            if (framed && now == previous)
                return now;
            previous = framed ? now : QImage();
            usleep(50000);
        }
        return QImage();
    }

    static QImage screenArea(Display *display, QSize area)
    {
        XImage *image = XGetImage(display, DefaultRootWindow(display), 0, 0, area.width(),
                                  area.height(), AllPlanes, ZPixmap);
        if (!image)
            return QImage();
        QImage result(area, QImage::Format_RGB32);
        for (int y = 0; y < area.height(); ++y) {
            auto *line = reinterpret_cast<QRgb *>(result.scanLine(y));
            for (int x = 0; x < area.width(); ++x)
                line[x] = 0xff000000u | QRgb(XGetPixel(image, x, y) & 0xffffff);
        }
        XDestroyImage(image);
        return result;
    }

    // The bounds of everything that is not black: the picture between its bars (the test
    // pictures have a grey frame, so their edges are never black).
    static QRect pictureRect(const QImage &image)
    {
        const auto lit = [&](int x, int y) {
            const QRgb p = image.pixel(x, y);
            return std::max({qRed(p), qGreen(p), qBlue(p)}) > 40;
        };
        int left = image.width(), right = -1, top = image.height(), bottom = -1;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (lit(x, y)) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                    top = std::min(top, y);
                    bottom = std::max(bottom, y);
                }
        return right < 0 ? QRect() : QRect(QPoint(left, top), QPoint(right, bottom));
    }

    static QByteArray sizedGeometry(QSize size)
    {
        return QString("--geometry=%1x%2+0+0").arg(size.width()).arg(size.height()).toUtf8();
    }

    // A 2 s clip of one detailed picture (a test pattern beside a fractal, fine noise,
    // text, a grey frame), so any of its frames is the same frame.
    bool makeStill(const QString &file, QSize size, const QString &codec) const
    {
        const QString png = file + ".png";
        const int half = size.width() / 2;
        const QString graph =
            QString("[0][1]hstack,format=yuv420p,noise=alls=12:allf=u,"
                    "drawtext=text='Vanto %1x%2':fontsize=%3:fontcolor=white:x=%3:y=%3,"
                    "drawbox=x=0:y=0:w=iw:h=ih:color=gray:t=%4")
                .arg(size.width()).arg(size.height()).arg(size.height() / 20).arg(size.height() / 180 + 1);
        return generate(png, {"-f", "lavfi", "-i", QString("testsrc2=size=%1x%2").arg(half).arg(size.height()),
                              "-f", "lavfi", "-i",
                              QString("mandelbrot=size=%1x%2:start_scale=0.3:end_scale=0.3")
                                  .arg(size.width() - half).arg(size.height()),
                              "-filter_complex", graph, "-frames:v", "1"})
               && generate(file, QStringList{"-loop", "1", "-framerate", "30", "-i", png, "-t", "2"}
                                     + codec.split(' '));
    }


    std::vector<QByteArray> self(const std::vector<QByteArray> &arguments) const
    {
        std::vector<QByteArray> command{QCoreApplication::applicationFilePath().toUtf8()};
        command.insert(command.end(), arguments.begin(), arguments.end());
        return command;
    }

    // ms from starting mpv on the red file until the screen shows red; -1 on failure.
    // mpv's window opens at the top left, where ours was.
    double mpvFirstFrame(const std::vector<QByteArray> &peer) const
    {
        ScreenColourProbe probe;
        std::vector<QByteArray> command = peer;
        command.push_back(m_red.toUtf8());
        PinnedProcess mpv(command, m_home.path(), Output::Drop);
        double result = -1;
        const auto deadline = Clock::now() + std::chrono::seconds(10);
        while (Clock::now() < deadline) {
            if (probe.shows(videoWidth / 2, videoHeight / 2, red)) {
                result = msSince(mpv.started());
                break;
            }
            usleep(500);
        }
        return result;
    }

    // mpv plays red, blue, red, ...: the ms between the first frames of one entry and of
    // the next.
    std::vector<double> mpvFirstFrameIntervals(const std::vector<QByteArray> &peer, int count) const
    {
        ScreenColourProbe probe;
        std::vector<QByteArray> command = peer;
        command.insert(command.end(), {"--loop-playlist=inf", m_red.toUtf8(), m_blue.toUtf8()});
        PinnedProcess mpv(command, m_home.path(), Output::Drop);
        std::vector<double> result;
        const QColor colours[] = {red, blue};
        int showing = -1;
        Clock::time_point onset;
        const auto deadline = Clock::now() + std::chrono::seconds(10 + 3 * count);
        while (Clock::now() < deadline && int(result.size()) < count) {
            const int next = (showing + 1) % 2;
            if (probe.shows(videoWidth / 2, videoHeight / 2, colours[next])) {
                const auto now = Clock::now();
                if (showing >= 0)
                    result.push_back(msSince(onset, now));
                onset = now;
                showing = next;
            }
            usleep(500);
        }
        return result;
    }

    bool generate(const QString &file, const QString &arguments) const
    {
        return generate(file, arguments.split(' '));
    }
    bool generate(const QString &file, const QStringList &arguments) const
    {
        QProcess ffmpeg;
        ffmpeg.setProcessChannelMode(QProcess::MergedChannels);
        ffmpeg.start("ffmpeg", QStringList{"-nostdin", "-loglevel", "error", "-y"}
                                   + arguments + QStringList{file});
        if (!ffmpeg.waitForFinished(120000) || ffmpeg.exitCode() != 0) {
            std::fprintf(stderr, "ffmpeg could not make %s: %s\n", qPrintable(file),
                         ffmpeg.readAll().constData());
            return false;
        }
        return true;
    }


    int m_runs;
    QTemporaryDir m_home;
    QTemporaryDir m_media;
    const QString m_red = m_media.filePath("red.mp4");
    const QString m_blue = m_media.filePath("blue.mp4");
    const QString m_long = m_media.filePath("testsrc2-20s.mp4");
    const QString m_vcd = m_media.filePath("testsrc2-20s-vcd.dat");
    const QString m_1080 = m_media.filePath("testsrc2-20s-1080p.mp4");
    const QString m_still720 = m_media.filePath("still-1280x720.mp4");
    const QString m_stillVcd = m_media.filePath("still-352x240.dat");
    // Where the pictures of (d) are kept, when asked for.
    const QString m_pictures = qEnvironmentVariable("BENCH_PLAYBACK_PICTURES");
    QSize m_maximized;
};
} // namespace

int main(int argc, char **argv)
{
    // A mode's name first: one of our side's runs.
    if (argc > 1 && !std::isdigit(static_cast<unsigned char>(argv[1][0])))
        return childMain(argc, argv);
    QCoreApplication app(argc, argv);
    if (!XOpenDisplay(nullptr)) {
        std::fprintf(stderr, "no display\n");
        return 1;
    }
    Driver driver(argc > 1 ? std::max(1, atoi(argv[1])) : 5);
    if (!driver.makeMedia())
        return 1;
    const QString only = qEnvironmentVariable("BENCH_PLAYBACK_ONLY", "abcde");
    if ((only.contains('b') || only.contains('d')) && !driver.findMaximizedArea()) {
        std::fprintf(stderr, "the main window's maximized video area was not found\n");
        return 1;
    }
    if (only.contains('a'))
        driver.firstFrame();
    if (only.contains('b'))
        driver.playedMaximized();
    if (only.contains('c'))
        driver.gap();
    if (only.contains('d'))
        driver.pictures();
    if (only.contains('e'))
        driver.softwareFloor();
    return 0;
}
