// Volume and channel benchmark: time from a channel button click or a volume slider
// change in the main window to the new level coming out of a timed audio output, and
// whether a change leaves a gap or a jump in the sound.
//
// The benchmark starts its own PulseAudio server with a null sink ("bench", 48 kHz),
// which consumes audio at the pace of a sound card. The player plays to it through
// mpv's pulse output with its own default buffers; the sink's monitor is recorded by
// `parec` with a 5 ms fragment, read by a thread that stamps every chunk with the steady
// clock. The medium is a generated tone, 440 Hz left and 1000 Hz right. Every recorded
// frame must be the tone frame times the gains in force, which finds the exact frame at
// which each change takes effect (latency = its time minus the click) and any frame that
// is missing, repeated or silent.
//
// usage: bench_audio [cycles [option,option... ...]]
//   (needs a display, e.g. under xvfb-run) cycles of the eight changes, 20 by default;
//   each further argument is a set of mpv options measured beside the defaults.

#include "bench/Median.h"
#include "bench/PulseServer.h"
#include "core/VolumeWord.h"
#include "desktop/ErrorBox.h"
#include "engine/AudioOutput.h"
#include "session/PlaybackSession.h"
#include "tests/support/PcmRecording.h"
#include "tests/support/ScriptedDialogs.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/TestSupport.h"
#include "ui/MainWindow.h"
#include "ui/Windows.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <functional>
#include <mutex>
#include <optional>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace {
using Clock = std::chrono::steady_clock;

constexpr int rate = 48000;
constexpr int channels = 2;
constexpr int frameBytes = channels * sizeof(qint16);
constexpr double settleSeconds = 1.5;
constexpr double changeEvery = 0.4;
constexpr double tolerance = 0.01;       // of full scale: more is a wrong sample
constexpr qint64 fitWindow = rate / 100; // a change has taken effect when 10 ms fit it
constexpr qint64 resyncWindow = rate / 50;
constexpr double gapGoalMs = 20;
// mpv options measured beside the defaults when none are given on the command line.
const QList<QStringList> recommended = {{"audio-buffer=0.02", "pulse-buffer=30"},
                                        {"audio-buffer=0", "pulse-buffer=20"}};

double msBetween(Clock::time_point a, Clock::time_point b)
{
    return std::chrono::duration<double, std::milli>(b - a).count();
}

// Records the sink's monitor with parec; a thread reads its pipe and stamps each chunk
// with the moment it arrived.
class MonitorRecorder {
public:
    struct Chunk {
        qint64 endFrame;
        Clock::time_point arrivedAt;
    };

    MonitorRecorder()
    {
        int fds[2];
        if (pipe(fds) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        const char *args[] = {"parec", "-d", "bench.monitor", "--raw", "--format=s16le",
                              "--rate=48000", "--channels=2", "--latency-msec=5", nullptr};
        posix_spawnp(&m_pid, "parec", &actions, nullptr, const_cast<char **>(args), environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(fds[1]);
        m_fd = fds[0];
        m_thread = std::thread([this] { run(); });
    }
    ~MonitorRecorder() { stop(); }

    void stop()
    {
        if (m_pid <= 0)
            return;
        ::kill(m_pid, SIGTERM);
        m_thread.join();
        waitpid(m_pid, nullptr, 0);
        ::close(m_fd);
        m_pid = 0;
    }

    qint64 frames() const { return m_frames.load(); }

    PcmRecording recording() const
    {
        std::lock_guard lock(m_mutex);
        PcmRecording out;
        out.channels = channels;
        out.rate = rate;
        const qsizetype count = m_bytes.size() / frameBytes * channels;
        out.samples.resize(count);
        const auto *raw = reinterpret_cast<const qint16 *>(m_bytes.constData());
        for (qsizetype i = 0; i < count; ++i)
            out.samples[i] = raw[i] / 32768.0f;
        return out;
    }
    std::vector<Chunk> chunks() const
    {
        std::lock_guard lock(m_mutex);
        return m_chunks;
    }

private:
    void run()
    {
        std::vector<char> buffer(1 << 16);
        for (;;) {
            const ssize_t got = ::read(m_fd, buffer.data(), buffer.size());
            const auto now = Clock::now();
            if (got <= 0)
                return;
            std::lock_guard lock(m_mutex);
            m_bytes.append(buffer.data(), got);
            m_frames = m_bytes.size() / frameBytes;
            m_chunks.push_back({m_frames, now});
        }
    }

    pid_t m_pid = 0;
    int m_fd = -1;
    std::thread m_thread;
    std::atomic<qint64> m_frames{0};
    mutable std::mutex m_mutex;
    QByteArray m_bytes;
    std::vector<Chunk> m_chunks;
};

// Maps a recorded frame to the moment the sink rendered it. A chunk arrives at most one
// fragment after its last frame was rendered; the earliest arrival relative to the
// stream is taken as the reader's own latency and taken off every frame.
class StreamClock {
public:
    explicit StreamClock(const std::vector<MonitorRecorder::Chunk> &chunks)
    {
        std::vector<double> offsets;
        for (const auto &chunk : chunks)
            offsets.push_back(msBetween(chunks.front().arrivedAt, chunk.arrivedAt)
                              - chunk.endFrame * 1000.0 / rate);
        m_origin = chunks.front().arrivedAt;
        m_offsetMs = *std::min_element(offsets.begin(), offsets.end());
        std::nth_element(offsets.begin(), offsets.begin() + offsets.size() / 2, offsets.end());
        m_medianDelayMs = offsets[offsets.size() / 2] - m_offsetMs;
    }

    double msOfFrame(qint64 frame) const { return m_offsetMs + frame * 1000.0 / rate; }
    double msOf(Clock::time_point t) const { return msBetween(m_origin, t); }
    qint64 frameAt(Clock::time_point t) const
    {
        return qint64((msOf(t) - m_offsetMs) * rate / 1000);
    }
    double medianDelayMs() const { return m_medianDelayMs; }

private:
    Clock::time_point m_origin;
    double m_offsetMs = 0;
    double m_medianDelayMs = 0;
};

struct Gains {
    double left = 1, right = 1;
    double of(int channel) const { return channel == 0 ? left : right; }
};

Gains currentGains()
{
    const ChannelSwitch on = AudioOutput::channels();
    const quint32 word = AudioOutput::volumeWord();
    return {on.left ? VolumeWord::leftGain(word) : 0.0, on.right ? VolumeWord::rightGain(word) : 0.0};
}

struct Change {
    Change(const QString &kind, const std::function<void()> &act) : kind(kind), act(act) {}
    QString kind;
    std::function<void()> act;
    Clock::time_point at{};
    Gains before, after;
    bool changesGains() const { return before.left != after.left || before.right != after.right; }
    qint64 heardFrame = -1;
};

// Compares the recording with the tone times the gains in force, frame by frame.
class StreamCheck {
public:
    StreamCheck(const PcmRecording &out, const PcmRecording &in) : m_out(out), m_in(in) {}

    bool fits(qint64 n, qint64 shift, Gains g) const
    {
        const qint64 m = n - shift;
        if (m < 0 || m >= m_in.frames() || n >= m_out.frames())
            return false;
        for (int c = 0; c < channels; ++c)
            if (qAbs(m_out.sample(n, c) - g.of(c) * m_in.sample(m, c)) > tolerance)
                return false;
        return true;
    }
    bool fitsFor(qint64 n, qint64 frames, qint64 shift, Gains g) const
    {
        for (qint64 k = n; k < n + frames; ++k)
            if (!fits(k, shift, g))
                return false;
        return true;
    }
    // Frames at which the two gains give clearly different output.
    bool tells(qint64 n, qint64 shift, Gains a, Gains b) const
    {
        const qint64 m = n - shift;
        if (m < 0 || m >= m_in.frames())
            return false;
        for (int c = 0; c < channels; ++c)
            if (qAbs((a.of(c) - b.of(c)) * m_in.sample(m, c)) > 4 * tolerance)
                return true;
        return false;
    }
    // From n on, the next 10 ms of telling frames fit `after` rather than `before`.
    bool switchedAt(qint64 n, qint64 shift, Gains before, Gains after) const
    {
        if (!fits(n, shift, after) || !tells(n, shift, before, after))
            return false;
        for (qint64 k = n; k < n + fitWindow; ++k)
            if (tells(k, shift, before, after) && !fits(k, shift, after))
                return false;
        return true;
    }
    // The shift that makes the frames from n fit again, nearest the current one first.
    std::optional<qint64> resync(qint64 n, qint64 shift, Gains g) const
    {
        for (qint64 d = 0; d < rate / 2; ++d)
            for (const qint64 candidate : {shift + d, shift - d})
                if (fitsFor(n, resyncWindow, candidate, g))
                    return candidate;
        return std::nullopt;
    }
    // Where the tone starts in the recording.
    std::optional<qint64> initialShift() const
    {
        for (qint64 n = 0; n < m_out.frames(); ++n)
            if (qAbs(m_out.sample(n, 1)) > 2 * tolerance)
                for (qint64 shift = n - 4; shift <= n + 1; ++shift)
                    if (fitsFor(n, rate / 10, shift, {}))
                        return shift;
        return std::nullopt;
    }

private:
    const PcmRecording &m_out;
    const PcmRecording &m_in;
};

struct Fault {
    qint64 frame;
    double ms;       // how long the frames did not fit
    qint64 shiftBy;  // frames the stream moved (a gap, or a skip if negative)
    int zeroChannel; // a channel that should sound was silent, or -1
};

struct RunResult {
    QMap<QString, QList<double>> latenciesMs;
    int missed = 0;
    QList<Fault> faults;
    double largestStep = 0; // sample jump at a change: the filter switches without a ramp
    double readerDelayMs = 0;
    QString sinkLatency;
};

// Walks the recording: detects where each change is heard and records every run of
// frames that fits neither the gains in force nor a shifted copy of the tone.
void analyse(const PcmRecording &out, const PcmRecording &in, const StreamClock &clock,
             QList<Change> &changes, RunResult &result)
{
    const StreamCheck check(out, in);
    const auto start = check.initialShift();
    if (!start) {
        std::printf("  no tone found in the recording\n");
        return;
    }
    qint64 shift = *start;
    Gains g;
    int next = 0;
    const qint64 end = std::min(out.frames() - resyncWindow,
                                clock.frameAt(changes.back().at) + qint64(changeEvery * rate));
    qint64 badSince = -1;
    const auto skipUnchanged = [&] {
        while (next < changes.size() && !changes[next].changesGains())
            ++next;
    };
    skipUnchanged();
    for (qint64 n = shift + 1; n < end; ++n) {
        if (next < changes.size() && n >= clock.frameAt(changes[next].at) - rate / 100
            && check.switchedAt(n, shift, g, changes[next].after)) {
            const Gains before = g;
            g = changes[next].after;
            changes[next].heardFrame = n;
            for (int c = 0; c < channels; ++c)
                if (before.of(c) != g.of(c))
                    result.largestStep = std::max(
                        result.largestStep, double(qAbs(out.sample(n, c) - out.sample(n - 1, c))));
            ++next;
            skipUnchanged();
        }
        if (check.fits(n, shift, g)) {
            badSince = -1;
            continue;
        }
        if (badSince < 0)
            badSince = n;
        if (n - badSince < rate / 1000)
            continue;
        // A millisecond that does not fit: find where the tone went on.
        int zeroChannel = -1;
        for (int c = 0; c < channels; ++c) {
            bool silent = g.of(c) > 0;
            for (qint64 k = badSince; k <= n && silent; ++k)
                silent = qAbs(out.sample(k, c)) < tolerance;
            if (silent)
                zeroChannel = c;
        }
        // The change may have been heard during the fault.
        qint64 resumed = n;
        std::optional<qint64> found;
        while (resumed < end) {
            if ((found = check.resync(resumed, shift, g)))
                break;
            if (next < changes.size()
                && (found = check.resync(resumed, shift, changes[next].after))) {
                g = changes[next].after;
                changes[next].heardFrame = resumed;
                ++next;
                skipUnchanged();
                break;
            }
            resumed += rate / 1000;
        }
        result.faults.append({badSince, (resumed - badSince) * 1000.0 / rate,
                              found ? *found - shift : 0, zeroChannel});
        if (found)
            shift = *found;
        n = resumed;
        badSince = -1;
    }
    for (const Change &change : changes) {
        if (!change.changesGains())
            continue;
        if (change.heardFrame < 0) {
            ++result.missed;
            continue;
        }
        result.latenciesMs[change.kind].append(clock.msOfFrame(change.heardFrame)
                                               - clock.msOf(change.at));
    }
}

RunResult run(TestEnvironment &env, const QString &tone, const QStringList &extraOptions,
              int cycles)
{
    env.writeMpvConfig(QStringList{"ao=pulse", "audio-device=pulse/bench"} + extraOptions);
    AudioOutput::setVolumeWord(0xFFFFFFFFu);
    AudioOutput::setChannels({});

    WindowsFixture windows;
    mainform->show();
    if (!QTest::qWaitForWindowExposed(mainform))
        std::fprintf(stderr, "main window not shown\n");
    ScriptedDialogs &dialogs = ScriptedDialogs::install();

    // The controls are looked up here, outside the timed changes.
    const auto click = [](const char *name) {
        auto *button = control<QAbstractButton>(mainform, name);
        return [button] { QTest::mouseClick(button, Qt::LeftButton); };
    };
    const auto slide = [](const char *name, int value) {
        auto *slider = control<QSlider>(mainform, name);
        return [slider, value] { slider->setValue(value); };
    };
    const QList<QPair<QString, std::function<void()>>> cycle = {
        {"左 (left only)", click("suiRadioButton1")},
        {"右 (right only)", click("suiRadioButton2")},
        {"静 (none)", click("suiRadioButton4")},
        {"立 (both)", click("r3")},
        {"overall slider 255->128->255", slide("suiTrackBar1", 128)},
        {"overall slider 255->128->255", slide("suiTrackBar1", 255)},
        {"left slider 255->0->255", slide("suiTrackBar2", 0)},
        {"left slider 255->0->255", slide("suiTrackBar2", 255)},
    };
    QList<Change> changes;
    for (int i = 0; i < cycles; ++i)
        for (const auto &[kind, act] : cycle)
            changes.append(Change{kind, act});

    RunResult result;
    MonitorRecorder recorder;
    dialogs.openAnswers = {tone};
    ::click(mainform, "b1");
    part<QTimer>(Windows::session(), "Timer1")->stop();
    // The monitor delivers nothing until the sink has a stream; settle once it sounds.
    const auto opened = Clock::now();
    while (recorder.frames() == 0 && msBetween(opened, Clock::now()) < 10000)
        QTest::qWait(1);
    auto due = Clock::now() + std::chrono::milliseconds(int(settleSeconds * 1000));
    for (Change &change : changes) {
        while (Clock::now() < due)
            QTest::qWait(1);
        change.before = currentGains();
        change.at = Clock::now();
        change.act();
        change.after = currentGains();
        due += std::chrono::milliseconds(int(changeEvery * 1000));
    }
    while (Clock::now() < due)
        QTest::qWait(5);
    result.sinkLatency = PulseServer::sinkLatency();
    recorder.stop();
    part<MediaDevice>(Windows::session(), "MediaPlayer1")->close();
    Dialogs::install(nullptr);

    const PcmRecording out = recorder.recording();
    const PcmRecording in = PcmRecording::fromWavFile(tone);
    const StreamClock clock(recorder.chunks());
    result.readerDelayMs = clock.medianDelayMs();
    analyse(out, in, clock, changes, result);
    return result;
}

void report(const RunResult &r)
{
    std::printf("  sink's own latency (pactl): %s; reader's median delay after the earliest "
                "chunk: %.1f ms\n",
                qPrintable(r.sinkLatency), r.readerDelayMs);
    std::printf("  click -> heard (goal < 100 ms):\n");
    QList<double> all;
    for (auto it = r.latenciesMs.begin(); it != r.latenciesMs.end(); ++it) {
        all += it.value();
        std::printf("    %-30s n=%3lld  median %6.1f ms  min %6.1f  max %6.1f\n",
                    qPrintable(it.key()), qint64(it.value().size()), median(it.value()),
                    *std::min_element(it.value().begin(), it.value().end()),
                    *std::max_element(it.value().begin(), it.value().end()));
    }
    if (!all.isEmpty())
        std::printf("    %-30s n=%3lld  median %6.1f ms  max %6.1f\n", "all changes",
                    qint64(all.size()), median(all), *std::max_element(all.begin(), all.end()));
    if (r.missed)
        std::printf("    changes not found in the recording: %d\n", r.missed);
    double longest = 0;
    for (const Fault &f : r.faults) {
        longest = std::max(longest, f.ms);
        std::printf("    fault at %.3f s: %.1f ms did not fit the tone x gains; stream moved "
                    "%lld frames%s\n",
                    f.frame / double(rate), f.ms, f.shiftBy,
                    f.zeroChannel >= 0 ? (f.zeroChannel ? ", right silent" : ", left silent")
                                       : "");
    }
    std::printf("  gaps/jumps: %lld runs of unfitting frames, longest %.1f ms (goal: none over "
                "%.0f ms)\n",
                qint64(r.faults.size()), longest, gapGoalMs);
    std::printf("  largest sample step at a change (no ramp, one sample): %.3f of full scale\n",
                r.largestStep);
}

} // namespace

int main(int argc, char **argv)
{
    TestEnvironment env;
    QApplication app(argc, argv);
    ErrorBox::setPresenter([](const QString &text) {
        std::fprintf(stderr, "error box: %s\n", qPrintable(text));
    });
    const int cycles = argc > 1 ? QString(argv[1]).toInt() : 20;
    QTemporaryDir dir;
    const QString tone = dir.filePath("tone.wav");
    const double toneSeconds = settleSeconds + cycles * 8 * changeEvery + 5;
    QProcess ffmpeg;
    ffmpeg.start("ffmpeg", {"-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                            QString("aevalsrc=0.5*sin(440*2*PI*t)|0.5*sin(1000*2*PI*t):s=%1:d=%2")
                                .arg(rate)
                                .arg(toneSeconds),
                            "-c:a", "pcm_s16le", tone});
    if (!ffmpeg.waitForFinished(60000) || ffmpeg.exitCode() != 0) {
        std::fprintf(stderr, "ffmpeg failed\n");
        return 1;
    }
    QDir(dir.path()).mkdir("pulse");
    PulseServer server(dir.filePath("pulse"));
    if (!server.answers()) {
        std::fprintf(stderr, "the PulseAudio server did not start\n");
        return 1;
    }

    QList<QStringList> configs = {{}};
    for (int i = 2; i < argc; ++i)
        configs.append(QString(argv[i]).split(','));
    if (argc <= 2)
        configs += recommended;
    for (const QStringList &options : configs) {
        std::printf("%s:\n", options.isEmpty() ? "the player's defaults"
                                                : qPrintable(options.join(' ')));
        std::fflush(stdout);
        report(run(env, tone, options, cycles));
        std::fflush(stdout);
    }
    return 0;
}
