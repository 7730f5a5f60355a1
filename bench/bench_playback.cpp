// Playback benchmark, side by side with the mpv command (--no-config) on the same files
// under the same display:
//   (a) time from starting a medium to its first frame on screen,
//   (b) CPU seconds and peak memory for playing a 20 s 1280x720 H.264 file to its end,
//       for each render path against its like in mpv,
//   (c) the gap between the end of one playlist entry and the next one's first frame,
//       through the main window's progress tick,
//   (d) the software path at the main window's video sizes (as laid out and maximized),
//       for 1280x720 H.264 and a 352x240 VCD: CPU seconds beside mpv --vo=x11 at the
//       same size, and the picture on screen against ffmpeg's bicubic scaling of the
//       same frame (SSIM, PSNR), for ours and for mpv.
//
// usage: bench_playback [runs]     (needs a display of at least 1400x920, e.g.
//        xvfb-run -a -s "-screen 0 1920x1080x24" ./bench/bench_playback)
//
// Our side always runs in a child process of this program (the modes below), so every
// figure starts from a fresh process as mpv's do.

#include "bench/Median.h"
#include "bench/Waiting.h"
#include "engine/MediaDevice.h"
#include "engine/VideoWidget.h"
#include "session/PlaybackSession.h"
#include "tests/support/TestSupport.h"
#include "ui/MainWindow.h"
#include "ui/PlaylistBox.h"
#include "ui/Windows.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <clocale>
#include <cstdio>
#include <csignal>
#include <sys/resource.h>
#include <sys/wait.h>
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
    return name == "gl" ? MediaDevice::RenderPath::OpenGL : MediaDevice::RenderPath::Software;
}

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

// Plays the file to its end in a shown window of the given size, then exits.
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
    return QCoreApplication::exec();
}

// Plays a red and a blue entry in a loop through the main window. At each end it calls
// the progress tick at once and prints: the ms from the end until the next entry's frame
// is on screen, the ms from the previous entry's first frame to this one's, and how long
// the tick itself took.
int gapMode(const QString &red, const QString &blue, int gaps)
{
    WindowsFixture windows;
    mainform->show();
    (void)QTest::qWaitForWindowExposed(mainform);
    auto *names = control<PlaylistBox>(mainform, "sb");
    names->addItems({"red", "blue"});
    control<PlaylistBox>(mainform, "sing")->addItems({red, blue});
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
    // As the program does for the software path; the forced GL path needs GL loaded
    // whatever the machine.
    if (argc > 2 && QByteArray(argv[2]) == "gl")
        QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    else
        VideoWidget::prepareApplication();
    QApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    const QString mode = argv[1];
    try {
        if (mode == "first-frame")
            return firstFrameMode(argv[2], argv[3]);
        if (mode == "play" && argc > 5)
            return playMode(argv[2], argv[3], sizeFrom(argv[4], argv[5]));
        if (mode == "show" && argc > 6)
            return showMode(argv[2], argv[3], sizeFrom(argv[4], argv[5]), atof(argv[6]));
        if (mode == "gap")
            return gapMode(argv[2], argv[3], atoi(argv[4]));
    } catch (const std::exception &) {
    }
    std::fprintf(stderr, "bench_playback %s failed\n", argv[1]);
    return 1;
}

// ---- the driver -----------------------------------------------------------------------

struct Usage {
    double cpuSeconds = 0;
    double peakMiB = 0;
    double wallSeconds = 0;
    bool ok = false;
};

// Runs a command with its output captured (or dropped), and its own XDG directories.
struct Child {
    pid_t pid = -1;
    int output = -1;
    Clock::time_point started;

    Child(const std::vector<QByteArray> &command, const QString &home, bool captureOutput)
    {
        int pipeFds[2] = {-1, -1};
        if (captureOutput && pipe(pipeFds) != 0)
            return;
        std::vector<const char *> argv;
        for (const QByteArray &word : command)
            argv.push_back(word.constData());
        argv.push_back(nullptr);
        std::fflush(nullptr); // or the child prints our buffered lines again
        started = Clock::now();
        pid = fork();
        if (pid == 0) {
            if (captureOutput) {
                dup2(pipeFds[1], STDOUT_FILENO);
                close(pipeFds[0]);
            } else {
                freopen("/dev/null", "w", stdout);
            }
            freopen("/dev/null", "w", stderr);
            setenv("XDG_CONFIG_HOME", qPrintable(home + "/config"), 1);
            setenv("XDG_DATA_HOME", qPrintable(home + "/data"), 1);
            setenv("XDG_RUNTIME_DIR", qPrintable(home + "/run"), 1);
            execvp(argv[0], const_cast<char *const *>(argv.data()));
            _exit(127);
        }
        if (captureOutput) {
            close(pipeFds[1]);
            output = pipeFds[0];
        }
    }

    QByteArray readAll() const
    {
        QByteArray text;
        char buffer[4096];
        for (ssize_t n; (n = read(output, buffer, sizeof buffer)) > 0;)
            text.append(buffer, n);
        return text;
    }

    Usage wait() const
    {
        Usage usage;
        int status = 0;
        rusage resources{};
        if (wait4(pid, &status, 0, &resources) != pid)
            return usage;
        usage.wallSeconds = msSince(started) / 1000.0;
        usage.cpuSeconds = resources.ru_utime.tv_sec + resources.ru_utime.tv_usec / 1e6
                           + resources.ru_stime.tv_sec + resources.ru_stime.tv_usec / 1e6;
        usage.peakMiB = resources.ru_maxrss / 1024.0;
        usage.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
        if (output >= 0)
            close(output);
        return usage;
    }

    void kill() const { ::kill(pid, SIGKILL); }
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
        conf.write("ao=null\nao-null-buffer=0.02\naudio-buffer=0\n");
        // Settings to try on our side without a rebuild, e.g. "sws-scaler=bicubic;sws-fast=no"
        // (the user's mpv.conf wins over the program's defaults).
        conf.write(qEnvironmentVariable("BENCH_PLAYBACK_CONF").replace(';', '\n').toUtf8() + "\n");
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
               && makeStill(m_still720, QSize(videoWidth, videoHeight),
                            "-c:v libx264 -qp 0 -pix_fmt yuv420p -colorspace bt709 "
                            "-color_primaries bt709 -color_trc bt709")
               && makeStill(m_stillVcd, QSize(352, 240), vcd + " -q:v 1");
    }

    // (d): for each clip and size, CPU seconds of ours and of mpv --vo=x11, and the
    // picture of a still clip on screen against bicubic.
    void windowSizes()
    {
        std::printf("(d) software path at the main window's sizes, beside mpv --vo=x11 at the same "
                    "size (CPU: median of %d)\n    picture: the frame at 1 s on screen against "
                    "ffmpeg scale=flags=%s of the same frame%s\n",
                    m_runs, referenceScaler, m_pictures.isEmpty() ? "" : qPrintable(", saved in " + m_pictures));
        struct Clip {
            const char *name;
            QString moving, still;
            const char *matrix;
            const char *siting; // H.264's chroma is left of its pixels, MPEG-1's between
        };
        const Clip clips[] = {
            {"720p", m_long, m_still720, "bt709", "in_h_chr_pos=0:in_v_chr_pos=128"},
            {"VCD", m_vcd, m_stillVcd, "bt601", "in_h_chr_pos=128:in_v_chr_pos=128"}};
        const QSize sizes[] = {{582, 461}, {1392, 918}};
        for (const Clip &clip : clips) {
            for (const QSize &size : sizes) {
                const QByteArray w = QByteArray::number(size.width());
                const QByteArray h = QByteArray::number(size.height());
                std::vector<double> cpu, mpvCpu;
                for (int i = 0; i < m_runs; ++i) {
                    const Usage us = Child(self({"play", "sw", clip.moving.toUtf8(), w, h}),
                                           m_home.path(), false).wait();
                    std::vector<QByteArray> mpv = mpvCommand({"--vo=x11", sizedGeometry(size)});
                    mpv.push_back(clip.moving.toUtf8());
                    const Usage them = Child(mpv, m_home.path(), false).wait();
                    if (!us.ok || !them.ok) {
                        std::fprintf(stderr, "a playback run failed\n");
                        continue;
                    }
                    cpu.push_back(us.cpuSeconds);
                    mpvCpu.push_back(them.cpuSeconds);
                }
                const QString name = QString("%1-%2x%3").arg(clip.name, w, h);
                report(QString("%1 %2x%3, CPU").arg(clip.name, w, h), median(cpu), median(mpvCpu),
                       "s", "20 s played");
                Child ours(self({"show", "sw", clip.still.toUtf8(), w, h, "1"}), m_home.path(), false);
                const Quality q = quality(ours, size, clip.still, clip.matrix, clip.siting,
                                          name + "-ours");
                std::vector<QByteArray> mpv = mpvCommand({"--vo=x11", sizedGeometry(size),
                                                          "--start=1", "--pause"});
                mpv.push_back(clip.still.toUtf8());
                const Quality theirs = quality(Child(mpv, m_home.path(), false), size, clip.still,
                                               clip.matrix, clip.siting, name + "-mpv");
                std::printf("      picture %dx%d: SSIM ours %.4f  mpv %.4f   PSNR ours %.2f dB  "
                            "mpv %.2f dB\n",
                            q.picture.width(), q.picture.height(), q.ssim, theirs.ssim, q.psnr,
                            theirs.psnr);
                std::fflush(stdout);
            }
        }
    }

    void firstFrame()
    {
        std::printf("(a) start of a medium to its first frame on screen (1280x720 H.264, median of %d)\n",
                    m_runs);
        std::printf("    ours: from open() to the frame; mpv: from process start to the frame\n");
        for (const auto &[ours, mpvVo] : renderPairs()) {
            std::vector<double> frame, open, theirs;
            for (int i = 0; i < m_runs; ++i) {
                Child child(self({"first-frame", ours, m_red.toUtf8()}), m_home.path(), true);
                const QList<QByteArray> words = child.readAll().trimmed().split(' ');
                if (child.wait().ok && words.size() == 2) {
                    frame.push_back(words[0].toDouble());
                    open.push_back(words[1].toDouble());
                }
                const double mpvMs = mpvFirstFrame(mpvVo);
                if (mpvMs >= 0)
                    theirs.push_back(mpvMs);
            }
            report(QString("%1 path, first frame").arg(pathTitle(ours)), median(frame),
                   median(theirs), "ms", QString("mpv %1").arg(mpvVo.join(' ')));
            std::printf("      (of which open()+play() returned after %.1f ms)\n", median(open));
        }
    }

    void cpuAndMemory()
    {
        std::printf("(b) playing a 20 s 1280x720 H.264 file to its end (median of %d)\n", m_runs);
        for (const auto &[ours, mpvVo] : renderPairs()) {
            std::vector<double> cpu, peak, wall, mpvCpu, mpvPeak, mpvWall;
            for (int i = 0; i < m_runs; ++i) {
                const Usage us = Child(self({"play", ours, m_long.toUtf8(),
                                             QByteArray::number(videoWidth),
                                             QByteArray::number(videoHeight)}),
                                       m_home.path(), false).wait();
                std::vector<QByteArray> mpv = mpvCommand(mpvVo);
                mpv.push_back(m_long.toUtf8());
                const Usage them = Child(mpv, m_home.path(), false).wait();
                if (!us.ok || !them.ok) {
                    std::fprintf(stderr, "a playback run failed\n");
                    continue;
                }
                cpu.push_back(us.cpuSeconds);
                peak.push_back(us.peakMiB);
                wall.push_back(us.wallSeconds);
                mpvCpu.push_back(them.cpuSeconds);
                mpvPeak.push_back(them.peakMiB);
                mpvWall.push_back(them.wallSeconds);
            }
            const QString against = QString("mpv %1").arg(mpvVo.join(' '));
            report(QString("%1 path, CPU").arg(pathTitle(ours)), median(cpu), median(mpvCpu), "s",
                   against);
            report(QString("%1 path, peak RSS").arg(pathTitle(ours)), median(peak),
                   median(mpvPeak), "MiB", against);
            report(QString("%1 path, wall").arg(pathTitle(ours)), median(wall), median(mpvWall),
                   "s", against);
        }
    }

    void gap()
    {
        const int gaps = std::max(m_runs, 5);
        std::printf("(c) gap between playlist entries (two 2 s 1280x720 H.264 entries in a loop, "
                    "median of %d)\n", gaps);
        std::printf("    ours through Tmainform::Timer1Timer -> PlayCurrent, the tick called as "
                    "soon as the end is seen\n    (the program's 1 s tick adds 0..1000 ms to "
                    "this); mpv --vo=x11 --loop-playlist on the same two files\n");
        Child child(self({"gap", m_red.toUtf8(), m_blue.toUtf8(), QByteArray::number(gaps)}),
                    m_home.path(), true);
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
        const double ours = median(frameToFrame);
        const double theirs = median(mpvFirstFrameIntervals(gaps));
        report("first frames 2 s apart", ours, theirs, "ms", "entry to entry, on screen");
        std::printf("      so the gap is %.1f ms longer than mpv's; ours from the end seen to the "
                    "next frame: %.1f ms\n      (of which Timer1Timer took %.1f ms)\n",
                    ours - theirs, median(endToFrame), median(tick));
    }

private:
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
    Quality quality(const Child &child, QSize area, const QString &still, const char *matrix,
                    const char *siting, const QString &name) const
    {
        Quality result;
        const QImage shown = shownPicture(area, aspectOf(still));
        child.kill();
        child.wait();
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

    using RenderPair = std::pair<QByteArray, QList<QByteArray>>;
    static std::vector<RenderPair> renderPairs()
    {
        return {{"gl", {"--vo=gpu", "--gpu-sw=yes"}}, {"sw", {"--vo=x11"}}};
    }
    static const char *pathTitle(const QByteArray &name)
    {
        return name == "gl" ? "OpenGL  " : "software";
    }

    static void report(const QString &what, double ours, double theirs, const char *unit,
                       const QString &against)
    {
        std::printf("    %-28s ours %8.1f %-3s  mpv %8.1f %-3s  ratio %.2f   (%s)\n",
                    qPrintable(what), ours, unit, theirs, unit, theirs > 0 ? ours / theirs : 0.0,
                    qPrintable(against));
        std::fflush(stdout);
    }

    std::vector<QByteArray> self(const std::vector<QByteArray> &arguments) const
    {
        std::vector<QByteArray> command{QCoreApplication::applicationFilePath().toUtf8()};
        command.insert(command.end(), arguments.begin(), arguments.end());
        return command;
    }

    static std::vector<QByteArray> mpvCommand(const QList<QByteArray> &vo)
    {
        std::vector<QByteArray> command{"mpv", "--no-config", "--ao=null", "--geometry=0:0"};
        command.insert(command.end(), vo.begin(), vo.end());
        return command;
    }

    // ms from starting mpv on the red file until the screen shows red; -1 on failure.
    // mpv's window opens at the top left, where ours was.
    double mpvFirstFrame(const QList<QByteArray> &vo) const
    {
        ScreenColourProbe probe;
        std::vector<QByteArray> command = mpvCommand(vo);
        command.push_back(m_red.toUtf8());
        Child mpv(command, m_home.path(), false);
        double result = -1;
        const auto deadline = Clock::now() + std::chrono::seconds(10);
        while (Clock::now() < deadline) {
            if (probe.shows(videoWidth / 2, videoHeight / 2, red)) {
                result = msSince(mpv.started);
                break;
            }
            usleep(500);
        }
        mpv.kill();
        mpv.wait();
        return result;
    }

    // mpv plays red, blue, red, ...: the ms between the first frames of one entry and of
    // the next.
    std::vector<double> mpvFirstFrameIntervals(int count) const
    {
        ScreenColourProbe probe;
        std::vector<QByteArray> command = mpvCommand({"--vo=x11"});
        command.insert(command.end(), {"--loop-playlist=inf", m_red.toUtf8(), m_blue.toUtf8()});
        Child mpv(command, m_home.path(), false);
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
        mpv.kill();
        mpv.wait();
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
    const QString m_still720 = m_media.filePath("still-1280x720.mp4");
    const QString m_stillVcd = m_media.filePath("still-352x240.dat");
    // Where the pictures of (d) are kept, when asked for.
    const QString m_pictures = qEnvironmentVariable("BENCH_PLAYBACK_PICTURES");
};
} // namespace

int main(int argc, char **argv)
{
    if (argc > 2)
        return childMain(argc, argv);
    QCoreApplication app(argc, argv);
    if (!XOpenDisplay(nullptr)) {
        std::fprintf(stderr, "no display\n");
        return 1;
    }
    Driver driver(argc > 1 ? std::max(1, atoi(argv[1])) : 5);
    if (!driver.makeMedia())
        return 1;
    const QStringList only = qEnvironmentVariable("BENCH_PLAYBACK_ONLY", "abcd").split("", Qt::SkipEmptyParts);
    if (only.contains("a"))
        driver.firstFrame();
    if (only.contains("b"))
        driver.cpuAndMemory();
    if (only.contains("c"))
        driver.gap();
    if (only.contains("d"))
        driver.windowSizes();
    return 0;
}
