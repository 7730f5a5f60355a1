// Volume and channel benchmark: time from a channel button click or a volume slider
// change in the main window to the new level coming out of the player, and whether the
// change leaves a gap in the audio.
//
// The player writes raw PCM (ao=pcm) into a FIFO, and this program reads the FIFO at the
// pace of a sound card from a second thread: every 5 ms it takes the frames that a
// device playing at 44.1 kHz would consume. The small pipe (one page) stands for the
// device's own buffer, so the player's queue fills up exactly as with a real card, and
// every frame gets the moment it was "played". The medium is a generated tone (440 Hz
// left, 1000 Hz right); the output must be that input times the chosen gain, sample for
// sample, so any dropped, repeated or late samples show up.
//
// usage: bench_audio            (needs a display, e.g. under xvfb-run)

#include "platform/AudioOutput.h"
#include "platform/ErrorBox.h"
#include "core/VolumeWord.h"
#include "tests/support/PcmRecording.h"
#include "tests/support/ScriptedDialogs.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/TestSupport.h"
#include "ui/main.h"

#include <QApplication>
#include <QProcess>
#include <QTest>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <mutex>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {
using Clock = std::chrono::steady_clock;

constexpr int rate = 44100;
constexpr int channels = 2;
constexpr int frameBytes = channels * sizeof(float);
constexpr auto devicePeriod = std::chrono::milliseconds(5);
constexpr double toneSeconds = 12;
constexpr double firstChangeAt = 1.0;
constexpr double changeEvery = 0.7;
constexpr double mismatch = 0.01; // of full scale: more is a wrong sample

double msBetween(Clock::time_point a, Clock::time_point b)
{
    return std::chrono::duration<double, std::milli>(b - a).count();
}

// Reads the FIFO as a sound card plays: frames due since the first one arrived, no more.
class PacedReader {
public:
    explicit PacedReader(const QString &fifo)
    {
        m_fd = ::open(fifo.toLocal8Bit().constData(), O_RDONLY | O_NONBLOCK);
        fcntl(m_fd, F_SETPIPE_SZ, 4096);
        m_thread = std::thread([this] { run(); });
    }
    ~PacedReader()
    {
        m_stop = true;
        m_thread.join();
        ::close(m_fd);
    }

    struct Chunk {
        qint64 endFrame;
        Clock::time_point playedAt;
    };

    qint64 framesPlayed() const { return m_frames.load(); }
    double longestLateMs() const { return m_longestLateMs; }

    // The stream and when each part of it was played; call after the reader stopped
    // receiving (the device is closed).
    QByteArray bytes() const
    {
        std::lock_guard lock(m_mutex);
        return m_bytes;
    }
    std::vector<Chunk> chunks() const
    {
        std::lock_guard lock(m_mutex);
        return m_chunks;
    }

private:
    void run()
    {
        std::vector<char> buffer(rate * frameBytes);
        Clock::time_point start;
        bool started = false;
        qint64 consumed = 0;
        QByteArray partial;
        while (!m_stop) {
            std::this_thread::sleep_for(devicePeriod);
            const auto now = Clock::now();
            qint64 want = qint64(buffer.size());
            if (started)
                want = (qint64(msBetween(start, now) * rate / 1000) - consumed) * frameBytes
                       - partial.size();
            if (want <= 0)
                continue;
            const ssize_t got = ::read(m_fd, buffer.data(), size_t(want));
            if (got > 0) {
                if (!started) {
                    started = true;
                    start = now;
                }
                partial.append(buffer.data(), got);
            }
            const qint64 whole = partial.size() / frameBytes;
            if (whole > 0) {
                std::lock_guard lock(m_mutex);
                m_bytes.append(partial.constData(), whole * frameBytes);
                partial.remove(0, whole * frameBytes);
                consumed += whole;
                m_frames = consumed;
                m_chunks.push_back({consumed, now});
            }
            // How far the stream is behind the device: a card would play silence.
            if (started && m_frames > rate / 2) {
                const double lateMs = msBetween(start, now) - consumed * 1000.0 / rate;
                if (m_receiving)
                    m_longestLateMs = std::max(m_longestLateMs.load(), lateMs);
            }
            if (whole > 0)
                m_receiving = true;
        }
    }

    int m_fd = -1;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_receiving{false};
    std::atomic<qint64> m_frames{0};
    std::atomic<double> m_longestLateMs{0};
    mutable std::mutex m_mutex;
    QByteArray m_bytes;
    std::vector<Chunk> m_chunks;
};

struct Change {
    QString name;
    std::function<void()> act;
    Clock::time_point at{};
    qint64 framesPlayedAt = 0;
    double left = 1, right = 1; // gains after the change
};

struct Gains {
    double left, right;
};

Gains currentGains()
{
    const ChannelSwitch on = AudioOutput::channels();
    const quint32 word = AudioOutput::volumeWord();
    return {on.left ? VolumeWord::leftGain(word) : 0.0, on.right ? VolumeWord::rightGain(word) : 0.0};
}

void runEventsFor(double seconds)
{
    QTest::qWait(int(seconds * 1000));
}

// First frame from `from` on whose samples fit the new gains rather than the old ones,
// for the next 10 ms.
qint64 firstFrameWithGains(const PcmRecording &out, const PcmRecording &in, qint64 from,
                           Gains before, Gains after)
{
    const double gains[2][2] = {{before.left, before.right}, {after.left, after.right}};
    const int channel = qAbs(after.left - before.left) >= qAbs(after.right - before.right) ? 0 : 1;
    const double oldGain = gains[0][channel];
    const double newGain = gains[1][channel];
    const qint64 window = rate / 100;
    for (qint64 n = from; n + window < out.frames() && n + window < in.frames(); ++n) {
        bool fits = true;
        for (qint64 m = n; m < n + window && fits; ++m) {
            const double x = in.sample(m, channel);
            if (qAbs(x * (newGain - oldGain)) < 4 * mismatch)
                continue;
            fits = qAbs(out.sample(m, channel) - newGain * x)
                   < qAbs(out.sample(m, channel) - oldGain * x);
        }
        if (fits)
            return n;
    }
    return -1;
}

struct RunResult {
    QList<double> latenciesMs;
    double longestMismatchMs = 0;
    qint64 mismatchedFrames = 0;
    double longestLateMs = 0;
    qint64 framesIn = 0, framesOut = 0;
};

RunResult run(TestEnvironment &env, const QString &dir, const QString &tone,
              const QStringList &extraOptions, bool print)
{
    const QString fifo = dir + "/out.pcm";
    ::unlink(fifo.toLocal8Bit().constData());
    mkfifo(fifo.toLocal8Bit().constData(), 0600);
    env.writeMpvConfig(QStringList{"ao=pcm", "ao-pcm-file=" + fifo, "ao-pcm-waveheader=no",
                                   "audio-format=float", "audio-samplerate=44100",
                                   "audio-channels=stereo"}
                       + extraOptions);
    AudioOutput::setVolumeWord(0xFFFFFFFFu);
    AudioOutput::setChannels({});

    WindowsFixture windows;
    mainform->show();
    if (!QTest::qWaitForWindowExposed(mainform))
        std::fprintf(stderr, "main window not shown\n");
    Ui::Tmainform &ui = mainform->ui;
    ScriptedDialogs &dialogs = ScriptedDialogs::install();

    QList<Change> changes = {
        {"右 (right only)", [&] { QTest::mouseClick(ui.suiRadioButton2, Qt::LeftButton); }},
        {"左 (left only)", [&] { QTest::mouseClick(ui.suiRadioButton1, Qt::LeftButton); }},
        {"立 (both)", [&] { QTest::mouseClick(ui.r3, Qt::LeftButton); }},
        {"静 (none)", [&] { QTest::mouseClick(ui.suiRadioButton4, Qt::LeftButton); }},
        {"立 (both)", [&] { QTest::mouseClick(ui.r3, Qt::LeftButton); }},
        {"left slider Home (0)",
         [&] { ui.suiTrackBar2->setFocus(); QTest::keyClick(ui.suiTrackBar2, Qt::Key_Home); }},
        {"left slider End (255)",
         [&] { ui.suiTrackBar2->setFocus(); QTest::keyClick(ui.suiTrackBar2, Qt::Key_End); }},
        {"overall slider page down (253)",
         [&] { ui.suiTrackBar1->setValue(255); ui.suiTrackBar1->setFocus();
               QTest::keyClick(ui.suiTrackBar1, Qt::Key_PageDown); }},
        {"overall slider Home (0)",
         [&] { QTest::keyClick(ui.suiTrackBar1, Qt::Key_Home); }},
        {"overall slider End (255)",
         [&] { QTest::keyClick(ui.suiTrackBar1, Qt::Key_End); }},
    };

    RunResult result;
    {
        PacedReader reader(fifo);
        dialogs.openAnswers = {tone};
        QTest::mouseClick(ui.b1, Qt::LeftButton);
        mainform->Timer1.stop();
        const auto started = Clock::now();
        while (reader.framesPlayed() == 0 && msBetween(started, Clock::now()) < 5000)
            runEventsFor(0.005);
        runEventsFor(firstChangeAt);
        for (Change &change : changes) {
            change.framesPlayedAt = reader.framesPlayed();
            change.at = Clock::now();
            change.act();
            const Gains g = currentGains();
            change.left = g.left;
            change.right = g.right;
            runEventsFor(changeEvery);
        }
        result.longestLateMs = reader.longestLateMs();
        mainform->MediaPlayer1.close();

        const PcmRecording out = PcmRecording::fromRawFloats(reader.bytes(), channels, rate);
        const PcmRecording in = PcmRecording::fromWavFile(tone);
        const auto chunks = reader.chunks();
        const auto playedAt = [&](qint64 frame) {
            const auto it = std::lower_bound(chunks.begin(), chunks.end(), frame + 1,
                                             [](const PacedReader::Chunk &c, qint64 f) {
                                                 return c.endFrame < f;
                                             });
            return it == chunks.end() ? chunks.back().playedAt : it->playedAt;
        };
        result.framesIn = in.frames();
        result.framesOut = out.frames();

        // Gains in force for every frame, from the detected change points.
        std::vector<qint64> starts;
        Gains before{1, 1};
        for (const Change &change : changes) {
            const Gains after{change.left, change.right};
            const qint64 at = firstFrameWithGains(out, in, change.framesPlayedAt, before, after);
            starts.push_back(at);
            const double ms = at < 0 ? -1 : msBetween(change.at, playedAt(at));
            result.latenciesMs.append(ms);
            if (print)
                std::printf("  %-32s gains %.3f/%.3f  heard after %7.1f ms\n",
                            qPrintable(change.name), after.left, after.right, ms);
            before = after;
        }
        // Every frame must be the input times the gains in force: a run of wrong frames
        // is a gap, a jump or a delay in the stream.
        qint64 run = 0;
        size_t next = 0;
        Gains g{1, 1};
        const qint64 frames = std::min(out.frames(), in.frames());
        for (qint64 n = 0; n < frames; ++n) {
            while (next < starts.size() && starts[next] >= 0 && n >= starts[next]) {
                g = {changes[int(next)].left, changes[int(next)].right};
                ++next;
            }
            const bool wrong = qAbs(out.sample(n, 0) - g.left * in.sample(n, 0)) > mismatch
                               || qAbs(out.sample(n, 1) - g.right * in.sample(n, 1)) > mismatch;
            run = wrong ? run + 1 : 0;
            if (wrong)
                ++result.mismatchedFrames;
            result.longestMismatchMs = std::max(result.longestMismatchMs, run * 1000.0 / rate);
        }
    }
    Dialogs::install(nullptr);
    return result;
}

double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.isEmpty() ? 0 : values[values.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    TestEnvironment env;
    QApplication app(argc, argv);
    ErrorBox::setPresenter([](const QString &text) {
        std::fprintf(stderr, "error box: %s\n", qPrintable(text));
    });
    QTemporaryDir dir;
    const QString tone = dir.filePath("tone.wav");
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

    const QList<QPair<QString, QStringList>> configs = {
        {"the player's defaults (audio-buffer 0.2 s)", {}},
        {"audio-buffer=0.05", {"audio-buffer=0.05"}},
    };
    for (const auto &[name, options] : configs) {
        std::printf("%s:\n", qPrintable(name));
        const RunResult r = run(env, dir.path(), tone, options, true);
        std::printf("  latency median %.1f ms, worst %.1f ms (goal < 100 ms)\n",
                    median(r.latenciesMs),
                    *std::max_element(r.latenciesMs.begin(), r.latenciesMs.end()));
        std::printf("  frames in %lld, out %lld; frames not equal to input x gain: %lld, "
                    "longest run %.2f ms\n",
                    qint64(r.framesIn), qint64(r.framesOut), qint64(r.mismatchedFrames),
                    r.longestMismatchMs);
        std::printf("  longest time the device waited for data: %.1f ms (goal: no gap > 20 ms)\n",
                    r.longestLateMs);
    }
    return 0;
}
