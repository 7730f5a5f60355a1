// The 原唱/伴唱 switch on a KTV file: what a listener hears where the audio track changes
// (goal: a gap of at most 100 ms), on a Matroska file and on an MPEG program stream, each
// with a video track and two audio tracks.
//
// The media are made by ffmpeg at run time: 12 s, a 320x240 test picture (H.264 in the
// .mkv, MPEG-2 video in the .mpg) and two mono 48 kHz tracks of white noise from two
// different seeds (FLAC in the .mkv, mp2 in the .mpg). Noise pins the media time of any
// 20 ms of sound to one sample, where a tone or a slow sweep would repeat every period.
// Each track is also decoded by ffmpeg alone into a reference.
//
// The device plays the file through its channel gains, as the player does, and the track
// is switched once the position reaches 4 s and again at 8 s (the position is polled).
// Two outputs, each recorded whole:
//   pcm: mpv's PCM output (ao=pcm) writes every sample it is handed into a file. With a
//     video track it kept to real time here (the wall time of each run is printed); it
//     has no device buffer, so it shows what the engine hands out.
//   pulse: a private PulseAudio server's null sink (bench/PulseServer.h), which consumes
//     audio on the system clock like a card, with the player's own buffers
//     (audio-buffer 0.02 s, pulse-buffer 30 ms), its monitor recorded by parec. This is
//     what is heard: what the switch does to audio already queued for the card shows
//     only here. (ao=null with ao-null-untimed=no paces the same way but writes nothing.)
// A recording is split into runs that are sample for sample one reference track from one
// offset; where one run ends and the next begins is a switch. For each:
//   gap: output samples between the last sample of the old track and the first of the
//     new (silence or anything else that is neither), i.e. the time a listener hears it;
//   time error: the media time the new track starts at minus the one the old track
//     stopped at (+ skipped, - repeated);
//   shift: how far the new track lies against the output's timeline, beside the old one.
//   bench_vocal_switch [runs [pcm|pulse|both [option=value...]]]
//   runs of each kind (default 5) on each output (default both); further arguments are
//   mpv options for the device.
#include "bench/Median.h"
#include "bench/PulseServer.h"
#include "engine/MediaDevice.h"
#include "tests/support/PcmRecording.h"
#include "tests/support/TestEnvironment.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

namespace {

constexpr int Rate = 48000;
constexpr int MediumSeconds = 12;
constexpr double SwitchSeconds[] = {4.0, 8.0};
constexpr double GoalMs = 100;
constexpr int TimeoutMs = 60000;

// A sample fits a reference within this (float decoding of the same stream by the same
// decoder agrees to rounding).
constexpr float Tolerance = 2e-3f;
constexpr float SilentLevel = 1e-4f;
// A run breaks where more than half of the next millisecond misfits: one odd sample does
// not end it.
constexpr qint64 BreakWindow = Rate / 1000;
// The block that is looked up in the references to find where a run lies.
constexpr qint64 ProbeFrames = Rate / 50;
// How far a new run is looked for, in media time around the last one and in output after
// its end.
constexpr qint64 SearchFrames = 3 * Rate;
constexpr qint64 ProbeStep = Rate / 20;

struct Kind {
    const char *name;
    QString file;
    QStringList encoding;
};

using Signal = std::vector<float>;

bool ffmpeg(const QStringList &arguments, QByteArray *output = nullptr)
{
    QProcess process;
    process.start("ffmpeg", QStringList{"-hide_banner", "-loglevel", "error", "-y"} + arguments);
    if (!process.waitForFinished(TimeoutMs) || process.exitCode() != 0) {
        std::fprintf(stderr, "ffmpeg failed: %s\n", process.readAllStandardError().constData());
        return false;
    }
    if (output)
        *output = process.readAllStandardOutput();
    return true;
}

bool makeMedium(const Kind &kind)
{
    const auto noise = [](int seed) {
        return QStringLiteral("anoisesrc=d=%1:c=white:r=%2:a=0.3:s=%3").arg(MediumSeconds).arg(Rate).arg(seed);
    };
    return ffmpeg(QStringList{"-f", "lavfi", "-i",
                              QStringLiteral("testsrc=size=320x240:rate=25:duration=%1").arg(MediumSeconds),
                              "-f", "lavfi", "-i", noise(1), "-f", "lavfi", "-i", noise(2),
                              "-map", "0:v", "-map", "1:a", "-map", "2:a"}
                  + kind.encoding + QStringList{kind.file});
}

// Audio track `index` of the file as ffmpeg decodes it, mono 48 kHz floats.
Signal reference(const QString &file, int index)
{
    QByteArray bytes;
    if (!ffmpeg({"-i", file, "-map", QStringLiteral("0:a:%1").arg(index), "-ac", "1", "-ar", QString::number(Rate),
                 "-f", "f32le", "-"},
                &bytes))
        return {};
    Signal samples(bytes.size() / sizeof(float));
    std::memcpy(samples.data(), bytes.constData(), samples.size() * sizeof(float));
    return samples;
}

// Output frame n is reference sample n + offset.
struct Run {
    int track = -1;
    qint64 offset = 0;
    qint64 first = 0;
    qint64 end = 0; // one past the last frame
};

class Analysis {
public:
    Analysis(const Signal &output, const std::vector<Signal> &tracks) : out(output), refs(tracks) {}

    // The runs of the recording, in order.
    std::vector<Run> runs() const
    {
        std::vector<Run> found;
        // A recording may begin with silence before the medium's first sample.
        qint64 firstSound = 0;
        while (firstSound < qint64(out.size()) && std::abs(out[firstSound]) < SilentLevel)
            ++firstSound;
        std::optional<Run> run = lookUp(firstSound, -firstSound, out.size());
        while (run) {
            run->first = extendBack(*run, found.empty() ? 0 : found.back().end);
            run->end = extendForward(*run);
            found.push_back(*run);
            run = lookUp(run->end, run->offset, run->end + SearchFrames);
        }
        return found;
    }

    bool fits(int track, qint64 offset, qint64 frame) const
    {
        const qint64 at = frame + offset;
        const Signal &ref = refs[track];
        return at >= 0 && at < qint64(ref.size()) && std::abs(out[frame] - ref[at]) <= Tolerance;
    }

    // The largest misfit inside a run, to see the tolerance is not what joins it.
    float largestMisfit(const Run &run) const
    {
        float largest = 0;
        for (qint64 f = run.first; f < run.end; ++f)
            largest = std::max(largest, std::abs(out[f] - refs[run.track][f + run.offset]));
        return largest;
    }

    qint64 silentFrames(qint64 from, qint64 to) const
    {
        qint64 count = 0;
        for (qint64 f = from; f < to; ++f)
            count += std::abs(out[f]) < SilentLevel;
        return count;
    }

private:
    // The first block from `from` on (stepping until `until`) that one track at one offset
    // near `hint` fits whole.
    std::optional<Run> lookUp(qint64 from, qint64 hint, qint64 until) const
    {
        for (qint64 at = from; at + ProbeFrames <= qint64(out.size()) && at < until; at += ProbeStep) {
            if (silentFrames(at, at + ProbeFrames) > ProbeFrames / 2)
                continue;
            for (int track = 0; track < int(refs.size()); ++track)
                for (qint64 offset = hint - SearchFrames; offset <= hint + SearchFrames; ++offset)
                    if (blockFits(track, offset, at))
                        return Run{track, offset, at, at + ProbeFrames};
        }
        return std::nullopt;
    }

    bool blockFits(int track, qint64 offset, qint64 at) const
    {
        int misfits = 0;
        for (qint64 f = at; f < at + ProbeFrames; ++f)
            if (!fits(track, offset, f) && ++misfits > 2)
                return false;
        return true;
    }

    // From the run's first frame back to where it stops fitting (not before `floor`).
    qint64 extendBack(const Run &run, qint64 floor) const
    {
        qint64 first = run.first;
        while (first > floor && !breaksAt(run, first - 1, -1))
            --first;
        return first;
    }

    qint64 extendForward(const Run &run) const
    {
        qint64 end = run.end;
        while (end < qint64(out.size()) && !breaksAt(run, end, +1))
            ++end;
        return end;
    }

    // Whether the run stops at `frame`, looking on in `direction`: the frame misfits and
    // so does more than half of the millisecond beyond it.
    bool breaksAt(const Run &run, qint64 frame, int direction) const
    {
        if (fits(run.track, run.offset, frame))
            return false;
        int misfits = 0;
        for (qint64 i = 0; i < BreakWindow; ++i) {
            const qint64 f = frame + direction * i;
            if (f < 0 || f >= qint64(out.size()) || !fits(run.track, run.offset, f))
                ++misfits;
        }
        return misfits > BreakWindow / 2;
    }

    const Signal &out;
    const std::vector<Signal> &refs;
};

enum class Output { Pcm, Pulse };

const char *nameOf(Output output)
{
    return output == Output::Pcm ? "pcm" : "pulse";
}

struct Switch {
    double requestedAt = 0; // media seconds when the switch was asked for
    double callMs = 0;      // how long the call held the calling thread
    std::optional<double> gapMs, silentMs, errorMs, shiftMs;
    int from = -1, to = -1;
};

double ms(qint64 frames)
{
    return frames * 1000.0 / Rate;
}

// What came out of one play: every sample the output wrote, or the sink's monitor.
class Recorder {
public:
    Recorder(Output output, const QString &file) : m_output(output), m_file(file)
    {
        QFile::remove(file);
        if (output != Output::Pulse)
            return;
        m_parec.setStandardOutputFile(file);
        m_parec.start("parec", {"-d", "bench.monitor", "--raw", "--format=float32le",
                                QStringLiteral("--rate=%1").arg(Rate), "--channels=2", "--latency-msec=5"});
        m_parec.waitForStarted();
    }

    QList<QPair<QString, QString>> options() const
    {
        if (m_output == Output::Pcm)
            return {{"ao", "pcm"}, {"ao-pcm-file", m_file}, {"audio-format", "float"}};
        return {{"ao", "pulse"}, {"audio-device", "pulse/bench"}};
    }

    // Once the device is gone.
    PcmRecording recording()
    {
        if (m_output == Output::Pcm)
            return PcmRecording::fromWavFile(m_file);
        m_parec.terminate();
        m_parec.waitForFinished(5000);
        QFile raw(m_file);
        if (!raw.open(QIODevice::ReadOnly))
            return {};
        return PcmRecording::fromRawFloats(raw.readAll(), 2, Rate);
    }

private:
    Output m_output;
    QString m_file;
    QProcess m_parec;
};

// Plays the medium once, switching at each of SwitchSeconds; what each switch did.
std::vector<Switch> playOnce(const QString &file, Output output, const QString &recordingFile,
                             const std::vector<Signal> &refs, const QList<QPair<QString, QString>> &options)
{
    Recorder recorder(output, recordingFile);
    std::vector<Switch> switches;
    QElapsedTimer wall;
    wall.start();
    {
        MediaDevice device(MediaDevice::RenderPath::Software, recorder.options() + options);
        // As the player plays: through its channel gains.
        device.setChannelGains(1.0, 1.0);
        device.setFileName(file);
        device.open();
        device.play();
        for (const double at : SwitchSeconds) {
            Switch s;
            const int units = int(at * MediaDevice::UnitsPerSecond);
            if (!QTest::qWaitFor([&] { return device.position() >= units; }, TimeoutMs)) {
                std::fprintf(stderr, "the position never reached %.1f s\n", at);
                return {};
            }
            s.requestedAt = double(device.position()) / MediaDevice::UnitsPerSecond;
            QElapsedTimer clock;
            clock.start();
            device.setAudioTrack(device.audioTrack() == 0 ? 1 : 0);
            s.callMs = clock.nsecsElapsed() / 1e6;
            switches.push_back(s);
        }
        if (!QTest::qWaitFor([&] { return device.mode() == MediaDevice::Mode::Stopped; }, TimeoutMs)) {
            std::fprintf(stderr, "the medium never ended\n");
            return {};
        }
        device.close();
    }
    const double wallSeconds = wall.nsecsElapsed() / 1e9;
    const PcmRecording recording = recorder.recording();
    if (recording.rate != Rate || recording.channels < 1) {
        std::fprintf(stderr, "unexpected output: %d Hz, %d channels\n", recording.rate, recording.channels);
        return {};
    }
    Signal left(recording.frames());
    for (qint64 f = 0; f < recording.frames(); ++f)
        left[f] = recording.sample(f, 0);
    const Analysis analysis(left, refs);
    const std::vector<Run> runs = analysis.runs();
    float misfit = 0;
    for (const Run &run : runs)
        misfit = std::max(misfit, analysis.largestMisfit(run));
    std::printf("    %.2f s recorded in %.2f s of wall time, %zu runs:", recording.seconds(), wallSeconds, runs.size());
    for (const Run &run : runs)
        std::printf(" [track %d, %.3f..%.3f s, offset %+.1f ms]", run.track, double(run.first) / Rate,
                    double(run.end) / Rate, ms(run.offset));
    std::printf(" (largest misfit inside a run %.1e)\n", misfit);
    // Each switch is the next change of track between two runs.
    size_t next = 0;
    for (size_t i = 1; i < runs.size(); ++i) {
        const Run &a = runs[i - 1];
        const Run &b = runs[i];
        const qint64 gap = b.first - a.end;
        if (a.track == b.track) {
            std::printf("    a break within track %d at %.3f s: %.1f ms, %+.1f ms of media\n", a.track,
                        double(a.end) / Rate, ms(gap), ms(gap + b.offset - a.offset));
            continue;
        }
        if (next >= switches.size())
            break;
        Switch &s = switches[next++];
        s.from = a.track;
        s.to = b.track;
        s.gapMs = ms(gap);
        s.silentMs = ms(analysis.silentFrames(a.end, b.first));
        s.errorMs = ms(gap + b.offset - a.offset);
        s.shiftMs = ms(b.offset - a.offset);
    }
    return switches;
}

double largest(const std::vector<double> &values)
{
    return values.empty() ? 0 : *std::max_element(values.begin(), values.end());
}

// Plays a kind `runs` times on one output and prints its figures; whether the goal is met.
bool measure(const Kind &kind, Output output, const std::vector<Signal> &refs, int runs, const QTemporaryDir &dir,
             const QList<QPair<QString, QString>> &options)
{
    std::printf("%s on %s:\n", kind.name, nameOf(output));
    std::vector<double> gaps, errors, calls;
    int unmeasured = 0;
    for (int run = 0; run < runs; ++run) {
        std::printf("  run %d\n", run + 1);
        const QString recording = dir.filePath(QStringLiteral("out-%1-%2-%3").arg(kind.name, nameOf(output)).arg(run));
        const std::vector<Switch> switches = playOnce(kind.file, output, recording, refs, options);
        unmeasured += int(std::size(SwitchSeconds) - switches.size());
        for (const Switch &s : switches) {
            calls.push_back(s.callMs);
            if (!s.gapMs) {
                std::printf("    switch at %.2f s (call %.1f ms): no change of track found\n", s.requestedAt, s.callMs);
                ++unmeasured;
                continue;
            }
            std::printf("    switch %d -> %d at %.2f s (call %.1f ms): gap %.1f ms (%.1f ms of it silent), "
                        "time error %+.1f ms, shift %+.1f ms\n",
                        s.from, s.to, s.requestedAt, s.callMs, *s.gapMs, *s.silentMs, *s.errorMs, *s.shiftMs);
            gaps.push_back(*s.gapMs);
            errors.push_back(*s.errorMs);
        }
    }
    const bool met = unmeasured == 0 && !gaps.empty() && largest(gaps) <= GoalMs;
    std::printf("%s on %s: gap median %.1f ms, max %.1f ms; time error median %+.1f ms (min %+.1f, max %+.1f); "
                "call median %.1f ms, max %.1f ms; %zu switches measured, %d not; goal <= %.0f ms: %s\n\n",
                kind.name, nameOf(output), median(gaps), largest(gaps), median(errors),
                errors.empty() ? 0 : *std::min_element(errors.begin(), errors.end()), largest(errors), median(calls),
                largest(calls), gaps.size(), unmeasured, GoalMs, met ? "met" : "not met");
    return met;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    TestEnvironment env;
    QApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, QString(argv[1]).toInt()) : 5;
    const QString which = argc > 2 ? QString(argv[2]) : QStringLiteral("both");
    std::vector<Output> outputs;
    if (which != "pulse")
        outputs.push_back(Output::Pcm);
    if (which != "pcm")
        outputs.push_back(Output::Pulse);
    QList<QPair<QString, QString>> options;
    for (int i = 3; i < argc; ++i) {
        const QString option = QString::fromLocal8Bit(argv[i]);
        options.append({option.section('=', 0, 0), option.section('=', 1)});
    }
    QTemporaryDir dir;
    std::unique_ptr<PulseServer> server;
    if (std::find(outputs.begin(), outputs.end(), Output::Pulse) != outputs.end()) {
        QDir(dir.path()).mkdir("pulse");
        server = std::make_unique<PulseServer>(dir.filePath("pulse"));
        if (!server->answers()) {
            std::fprintf(stderr, "the PulseAudio server did not start\n");
            return 1;
        }
    }
    const std::vector<Kind> kinds = {
        {"mkv", dir.filePath("ktv.mkv"),
         {"-c:v", "libx264", "-preset", "veryfast", "-g", "50", "-pix_fmt", "yuv420p", "-c:a", "flac"}},
        {"mpg", dir.filePath("ktv.mpg"),
         {"-c:v", "mpeg2video", "-b:v", "1M", "-c:a", "mp2", "-b:a", "192k", "-f", "vob"}},
    };
    bool allMet = true;
    for (const Kind &kind : kinds) {
        if (!makeMedium(kind))
            return 1;
        const std::vector<Signal> refs = {reference(kind.file, 0), reference(kind.file, 1)};
        if (refs[0].empty() || refs[1].empty())
            return 1;
        for (const Output output : outputs)
            allMet = measure(kind, output, refs, runs, dir, options) && allMet;
    }
    std::printf("goal <= %.0f ms: %s\n", GoalMs, allMet ? "met" : "not met");
    return 0;
}
