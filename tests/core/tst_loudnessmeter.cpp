// Integrated loudness and true peak of tones made here, after the broadcasters' own
// test cases for loudness meters.
#include "core/LoudnessMeter.h"
#include "tests/support/TestSignals.h"

#include <QTest>

#include <cmath>
#include <numbers>

using namespace TestSignals;

namespace {

// Near this frequency a sine on two channels reads its peak level in LUFS: its mean power is 3 dB
// below its peak, and the second channel adds 3 dB back.
constexpr double toneHz = 1000.0;

// The same tone on both channels, one stretch after another at its own level.
std::vector<float> stereoTone(double hz, const QList<double> &levelsDbfs,
                              const QList<double> &seconds, int sampleRate, double phase = 0.0)
{
    // Levels and seconds belong together by index, so seconds needs at least as many entries as
    // levelsDbfs.
    QList<std::vector<float>> stretches;
    for (qsizetype i = 0; i < levelsDbfs.size(); ++i) {
        const auto frames = qsizetype(seconds[i] * sampleRate);
        const std::vector<float> tone = sine(hz, amplitudeOf(levelsDbfs[i]), frames, sampleRate, phase);
        stretches.append(interleave({tone, tone}));
    }
    return concatenate(stretches);
}

// The number of weights is also the number of channels, so the sample count should be a multiple
// of it. framesPerCall must be above zero if there is anything to measure, or the loop would not
// advance.
LoudnessMeter measured(const std::vector<float> &interleaved, int sampleRate,
                       const QList<double> &weights, qsizetype framesPerCall)
{
    LoudnessMeter meter(sampleRate, weights);
    const qsizetype channels = weights.size();
    const qsizetype frames = qsizetype(interleaved.size()) / channels;
    // Counts frames, hence the factor for the pointer. The last call takes what remains: 132300
    // frames in calls of 4799 make 27 full calls and one of 2727.
    for (qsizetype first = 0; first < frames; first += framesPerCall)
        meter.add(interleaved.data() + first * channels, std::min(framesPerCall, frames - first));
    return meter;
}

LoudnessMeter measuredStereo(const std::vector<float> &interleaved, int sampleRate)
{
    // The sample count is twice the frame count, so the whole signal goes in with one call. An
    // empty signal makes no call at all.
    return measured(interleaved, sampleRate, {1.0, 1.0}, qsizetype(interleaved.size()));
}

// A tone that starts and stops abruptly overshoots between its first and last samples,
// as it would from a converter; faded in and out over 20 ms it only shows its own peaks.
std::vector<float> faded(std::vector<float> interleaved, int channels, int sampleRate)
{
    const qsizetype frames = qsizetype(interleaved.size()) / channels;
    // A fiftieth of a second, 960 frames at 48000 Hz. The signal must be at least this long, or
    // the indices below would leave it.
    const qsizetype fadeFrames = sampleRate / 50;
    for (qsizetype i = 0; i < fadeFrames; ++i) {
        // Half a cosine wave: the gain is 0 at frame 0, 0.5 at frame 480 of 960, and just under 1
        // at the last. The mirrored frame at the end gets the same gain, so the signal also closes
        // at zero.
        const float gain = float(0.5 - 0.5 * std::cos(std::numbers::pi * double(i) / fadeFrames));
        for (int c = 0; c < channels; ++c) {
            interleaved[i * channels + c] *= gain;
            interleaved[(frames - 1 - i) * channels + c] *= gain;
        }
    }
    return interleaved;
}

// Looks at the samples alone, across both channels, for the failure message of truePeakOfTones.
// Silence gives minus infinity.
double samplePeakDb(const std::vector<float> &samples)
{
    float peak = 0.0f;
    for (float sample : samples)
        peak = std::max(peak, std::abs(sample));
    return 20.0 * std::log10(peak);
}

} // namespace

class TestLoudnessMeter : public QObject {
    Q_OBJECT
private slots:
    void integratedLoudnessOfTones_data()
    {
        QTest::addColumn<int>("sampleRate");
        QTest::addColumn<QList<double>>("levelsDbfs");
        QTest::addColumn<QList<double>>("seconds");
        QTest::addColumn<double>("expectedLufs");
        for (int rate : {48000, 44100}) {
            const QByteArray at = " at " + QByteArray::number(rate) + " Hz";
            QTest::newRow(("-23 dBFS" + at).constData())
                << rate << QList<double>{-23.0} << QList<double>{20.0} << -23.0;
            QTest::newRow(("-33 dBFS" + at).constData())
                << rate << QList<double>{-33.0} << QList<double>{20.0} << -33.0;
            // The quiet stretches fall below the relative gate and do not count.
            QTest::newRow(("-36/-23/-36 dBFS gated" + at).constData())
                << rate << QList<double>{-36.0, -23.0, -36.0} << QList<double>{10.0, 60.0, 10.0}
                << -23.0;
        }
    }
    void integratedLoudnessOfTones()
    {
        QFETCH(int, sampleRate);
        QFETCH(QList<double>, levelsDbfs);
        QFETCH(QList<double>, seconds);
        QFETCH(double, expectedLufs);
        const LoudnessMeter meter =
            measuredStereo(stereoTone(toneHz, levelsDbfs, seconds, sampleRate), sampleRate);
        const std::optional<double> lufs = meter.integratedLufs();
        QVERIFY(lufs);
        // The tolerance is tight enough to show a missing gate: counting the 20 quiet seconds, 13
        // dB down, would give (60 + 20 * 0.05) / 80 = 0.76 of the power, about -24.2 instead of
        // -23.
        QVERIFY2(std::abs(*lufs - expectedLufs) <= 0.1, qPrintable(QString::number(*lufs)));
    }

    // A mono song is heard from both speakers: weighted 2.0, it is as loud as the same
    // signal on two channels.
    void monoWeightedTwiceIsStereo_data()
    {
        QTest::addColumn<int>("sampleRate");
        QTest::newRow("48000 Hz") << 48000;
        QTest::newRow("44100 Hz") << 44100;
    }
    void monoWeightedTwiceIsStereo()
    {
        QFETCH(int, sampleRate);
        const qsizetype frames = 5 * sampleRate;
        // The noise spreads the signal over many frequencies, so the comparison does not rest on a
        // single tone.
        const std::vector<float> mono =
            mix({sine(toneHz, amplitudeOf(-23.0), frames, sampleRate), noise(0.05, frames, 3)});
        const std::optional<double> monoLufs =
            measured(mono, sampleRate, {2.0}, frames).integratedLufs();
        const std::optional<double> stereoLufs =
            measuredStereo(interleave({mono, mono}), sampleRate).integratedLufs();
        QVERIFY(monoLufs);
        QVERIFY(stereoLufs);
        // Doubling one channel's power equals adding two equal ones, so only rounding may separate
        // the results.
        QVERIFY2(std::abs(*monoLufs - *stereoLufs) < 1e-9,
                 qPrintable(QStringLiteral("%1 %2").arg(*monoLufs).arg(*stereoLufs)));
    }

    void nothingLoudEnoughHasNoLoudness_data()
    {
        QTest::addColumn<std::vector<float>>("signal");
        const int rate = 48000;
        QTest::newRow("10 s of silence") << std::vector<float>(2 * 10 * rate, 0.0f);
        // Loudness is taken over blocks of 400 ms, so this tone never fills one, loud as it is.
        QTest::newRow("300 ms tone, shorter than a block")
            << stereoTone(toneHz, {-23.0}, {0.3}, rate);
        // The absolute gate lies at -70 LUFS, and this tone would read about -80.
        QTest::newRow("tone below the absolute gate") << stereoTone(toneHz, {-80.0}, {5.0}, rate);
        QTest::newRow("nothing added") << std::vector<float>{};
    }
    void nothingLoudEnoughHasNoLoudness()
    {
        QFETCH(std::vector<float>, signal);
        const LoudnessMeter meter = measuredStereo(signal, 48000);
        // Having no loudness is a state of its own, nullopt, which a caller has to check before
        // using a value.
        QCOMPARE(meter.integratedLufs(), std::nullopt);
    }

    void silenceHasNoPeak()
    {
        const LoudnessMeter meter = measuredStereo(std::vector<float>(2 * 48000, 0.0f), 48000);
        // Unlike the loudness, the peak is a plain number even for silence: the logarithm of zero,
        // minus infinity.
        QCOMPARE(meter.truePeakDbtp(), -std::numeric_limits<double>::infinity());
    }

    // A decoder hands over blocks of whatever size it likes.
    void blockSizesDoNotMatter_data()
    {
        QTest::addColumn<qsizetype>("framesPerCall");
        QTest::newRow("1 frame") << qsizetype(1);
        QTest::newRow("1000 frames") << qsizetype(1000);
        QTest::newRow("4799 frames, across quarter edges") << qsizetype(4799);
    }
    void blockSizesDoNotMatter()
    {
        QFETCH(qsizetype, framesPerCall);
        // At this rate a quarter of a 400 ms block is 4410 frames, so calls of 1000 and of 4799
        // frames end in the middle of quarters.
        const int rate = 44100;
        const qsizetype frames = 3 * rate;
        // The two sides differ in tone and noise, so channels that slipped or changed places
        // between calls would alter the result.
        const std::vector<float> left =
            mix({sine(440.0, 0.3, frames, rate), noise(0.2, frames, 1)});
        const std::vector<float> right =
            mix({sine(3000.0, 0.4, frames, rate), noise(0.1, frames, 2)});
        const std::vector<float> signal = interleave({left, right});
        const LoudnessMeter whole = measuredStereo(signal, rate);
        const LoudnessMeter pieces = measured(signal, rate, {1.0, 1.0}, framesPerCall);
        QVERIFY(whole.integratedLufs());
        QVERIFY(pieces.integratedLufs());
        QVERIFY(std::abs(*pieces.integratedLufs() - *whole.integratedLufs()) < 1e-9);
        QCOMPARE(pieces.truePeakDbtp(), whole.truePeakDbtp());
    }

    // One pass over a stereo song tells each side's loudness and peak: a side weighed
    // alone reads as a meter of that side alone does.
    void eachSideWeighedAlone_data()
    {
        QTest::addColumn<int>("channel");
        QTest::newRow("left") << 0;
        QTest::newRow("right") << 1;
    }
    void eachSideWeighedAlone()
    {
        QFETCH(int, channel);
        const int rate = 48000;
        const qsizetype frames = 5 * rate;
        // The sides 10 dB apart, the left with a quiet stretch the gate leaves out.
        const std::vector<float> left = concatenate(
            {sine(440.0, amplitudeOf(-20.0), frames, rate), sine(440.0, amplitudeOf(-45.0), frames, rate)});
        // Twice the frames, to match the left side's two stretches.
        const std::vector<float> right = mix({sine(3000.0, amplitudeOf(-30.0), 2 * frames, rate), noise(0.01, 2 * frames, 3)});
        const LoudnessMeter both = measuredStereo(interleave({left, right}), rate);
        const std::vector<float> &side = channel == 0 ? left : right;
        const LoudnessMeter alone = measured(side, rate, {1.0}, qsizetype(side.size()));
        // The gate must be found anew for each weighting. With both sides counted, the second half
        // passes because of the right side's tone; for the left alone it lies 25 dB down and has
        // to drop out, or the left would read about 3 dB low.
        const std::optional<double> weighed = both.integratedLufsOf(channel == 0 ? QList<double>{1.0, 0.0} : QList<double>{0.0, 1.0});
        QVERIFY(weighed && alone.integratedLufs());
        QVERIFY2(std::abs(*weighed - *alone.integratedLufs()) < 1e-9, qPrintable(QString::number(*weighed)));
        QCOMPARE(both.truePeakDbtpOf(channel), alone.truePeakDbtp());
        // Makes sure the weights matter at all. The gap is less than the 10 dB between the tones,
        // since the loudness filter lifts 3000 Hz above 440 Hz, hence the limit of 5.
        QVERIFY(std::abs(*both.integratedLufsOf({1.0, 0.0}) - *both.integratedLufsOf({0.0, 1.0})) > 5.0);
    }

    // Peaks between the samples, where a converter's output goes but the samples do not.
    void truePeakOfTones_data()
    {
        QTest::addColumn<int>("sampleRate");
        QTest::addColumn<double>("hz");
        QTest::addColumn<double>("levelDbfs");
        QTest::addColumn<double>("phaseDegrees");
        QTest::addColumn<double>("expectedDbtp");
        QTest::addColumn<double>("tolerance");
        // The samples fall at 45, 135, 225 and 315 degrees, where the sine is 0.707 up or down, 3
        // dB under the peak of 1 that the wave reaches between them.
        QTest::newRow("fs/4 at 45 degrees, samples 3 dB low")
            << 48000 << 12000.0 << 0.0 << 45.0 << 0.0 << 0.5;
        QTest::newRow("fs/4 at 45 degrees, 44100 Hz")
            << 44100 << 11025.0 << 0.0 << 45.0 << 0.0 << 0.5;
        // Here samples land on the crests themselves, so the meter must not add anything to them.
        QTest::newRow("fs/4 at 0 degrees, -6 dBFS") << 48000 << 12000.0 << -6.0 << 0.0 << -6.0 << 0.3;
        // The samples nearest the crest are at 60 and 120 degrees, 0.866 of the peak or 1.25 dB
        // under it, so a plain sample peak would miss the tolerance of 0.3.
        QTest::newRow("fs/6 at 60 degrees, -6 dBFS") << 48000 << 8000.0 << -6.0 << 60.0 << -6.0 << 0.3;
        // The crest lies midway between samples at 67.5 and 112.5 degrees, which reach 0.924 of
        // it, 0.7 dB low.
        QTest::newRow("fs/8 at 67.5 degrees, -6 dBFS")
            << 48000 << 6000.0 << -6.0 << 67.5 << -6.0 << 0.3;
        QTest::newRow("1 kHz at -6 dBFS") << 48000 << 1000.0 << -6.0 << 0.0 << -6.0 << 0.3;
    }
    void truePeakOfTones()
    {
        QFETCH(int, sampleRate);
        QFETCH(double, hz);
        QFETCH(double, levelDbfs);
        QFETCH(double, phaseDegrees);
        QFETCH(double, expectedDbtp);
        QFETCH(double, tolerance);
        const std::vector<float> signal = faded(
            stereoTone(hz, {levelDbfs}, {1.0}, sampleRate, phaseDegrees * std::numbers::pi / 180.0),
            2, sampleRate);
        const double dbtp = measuredStereo(signal, sampleRate).truePeakDbtp();
        // The sample peak is printed beside the result to show whether a wrong reading merely
        // followed the samples.
        QVERIFY2(std::abs(dbtp - expectedDbtp) <= tolerance,
                 qPrintable(QStringLiteral("%1 dBTP, sample peak %2 dBFS")
                                .arg(dbtp)
                                .arg(samplePeakDb(signal))));
    }

    // The signal is taken to end in silence: the last samples count although no sample
    // after them ever comes.
    void lastSampleCounts()
    {
        // One thousand stereo frames, silent but for the right channel of the very last one.
        std::vector<float> signal(2 * 1000, 0.0f);
        signal.back() = 0.5f;
        // Interpolating around a sample also takes the samples after it. No call tells the meter
        // that the signal is over, so the reading itself has to allow for the tail, and give about
        // -6.02 here.
        const double dbtp = measuredStereo(signal, 48000).truePeakDbtp();
        QVERIFY2(std::abs(dbtp - 20.0 * std::log10(0.5)) < 0.01, qPrintable(QString::number(dbtp)));
    }
};

QTEST_APPLESS_MAIN(TestLoudnessMeter)
#include "tst_loudnessmeter.moc"
