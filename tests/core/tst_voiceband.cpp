// The voice-band level and which of two renditions of a song carries the vocal.
#include "core/VoiceBand.h"
#include "tests/support/TestSignals.h"

#include <QTest>

#include <cmath>
#include <numbers>

using namespace TestSignals;

// Makes the verdict and the optional level known to Qt's metatype system, which carries them
// through the test data columns.
Q_DECLARE_METATYPE(VocalVerdict)
Q_DECLARE_METATYPE(std::optional<double>)

namespace {

enum class Side { None, Left, Right };

// Gives the mean square of the whole signal in dB, with no filtering. A sine of amplitude 0.5 has
// a mean square of 0.125, so it reads about -9.03 dB. The vector must not be empty, as 0/0 gives
// NaN, and pure zeros give minus infinity.
double meanSquareDb(const std::vector<float> &samples)
{
    double sum = 0.0;
    for (float sample : samples)
        sum += double(sample) * sample;
    return 10.0 * std::log10(sum / double(samples.size()));
}

// Uses a new meter for each signal, so nothing of an earlier one enters the reading. The count is
// in frames, not floats: a count of 48000 with stride 2 spans 96000 floats.
double levelDb(const float *samples, qsizetype count, int stride, int sampleRate)
{
    VoiceBandMeter meter(sampleRate);
    meter.add(samples, count, stride);
    return meter.levelDb();
}

// A voice of two tones an octave apart, its loudness rising and falling four times a second like syllables.
std::vector<float> voice(double amplitude, qsizetype count, int sampleRate)
{
    std::vector<float> sung = mix({sine(600.0, amplitude, count, sampleRate),
                                   sine(1200.0, amplitude / 2.0, count, sampleRate)});
    const std::vector<float> syllables = sine(4.0, 0.5, count, sampleRate);
    // The 4 Hz sine swings between -0.5 and 0.5, so the factor runs from 0 to 1 and the voice
    // fades to nothing four times a second.
    for (qsizetype i = 0; i < count; ++i)
        sung[i] *= 0.5f + syllables[i];
    return sung;
}

} // namespace

class TestVoiceBand : public QObject {
    Q_OBJECT
private slots:
    void bandOfTones_data()
    {
        // The loss is the plain level minus the level in the band. Passing rows allow 1 dB either
        // way, while rows for cut tones ask for at least 12 dB and leave the top open with qInf().
        QTest::addColumn<int>("sampleRate");
        QTest::addColumn<double>("hz");
        QTest::addColumn<double>("leastLossDb");
        QTest::addColumn<double>("mostLossDb");
        QTest::newRow("1 kHz passes") << 48000 << 1000.0 << -1.0 << 1.0;
        QTest::newRow("1 kHz passes at 44100 Hz") << 44100 << 1000.0 << -1.0 << 1.0;
        QTest::newRow("60 Hz hum is cut") << 48000 << 60.0 << 12.0 << qInf();
        QTest::newRow("10 kHz cymbal is cut") << 48000 << 10000.0 << 12.0 << qInf();
        QTest::newRow("10 kHz cymbal is cut at 44100 Hz") << 44100 << 10000.0 << 12.0 << qInf();
    }
    void bandOfTones()
    {
        QFETCH(int, sampleRate);
        QFETCH(double, hz);
        QFETCH(double, leastLossDb);
        QFETCH(double, mostLossDb);
        // Two seconds of tone at about -9 dB, so a cut tone passes only if the meter reads about
        // -21 dB or lower.
        const std::vector<float> tone = sine(hz, 0.5, 2 * sampleRate, sampleRate);
        const double lossDb =
            meanSquareDb(tone) - levelDb(tone.data(), qsizetype(tone.size()), 1, sampleRate);
        QVERIFY2(lossDb >= leastLossDb && lossDb <= mostLossDb, qPrintable(QString::number(lossDb)));
    }

    void silenceReadsTheSilenceLevel()
    {
        const std::vector<float> silence(48000, 0.0f);
        QCOMPARE(levelDb(silence.data(), qsizetype(silence.size()), 1, 48000),
                 VoiceBandMeter::silenceDb);
        // A meter that was given no samples must also read the silence level, not the NaN of an
        // empty mean.
        QCOMPARE(VoiceBandMeter(48000).levelDb(), VoiceBandMeter::silenceDb);
    }

    // A stride picks one channel of interleaved frames.
    void strideReadsOneChannel()
    {
        const int rate = 48000;
        const std::vector<float> inBand = sine(1000.0, 0.5, rate, rate);
        // The other channel holds 60 Hz hum at the same amplitude, so a reading that took in the
        // wrong samples would differ from that of the tone alone.
        const std::vector<float> frames = interleave({inBand, sine(60.0, 0.5, rate, rate)});
        QCOMPARE(levelDb(frames.data(), rate, 2, rate),
                 levelDb(inBand.data(), qsizetype(inBand.size()), 1, rate));
    }

    // The difference is the level of one side minus the other, sample by sample. Separate tracks
    // have none, so their rows pass an empty optional. The rows also bracket the default margin: 6
    // dB apart gets a verdict, 1 dB apart stays Unsure.
    void verdict_data()
    {
        QTest::addColumn<double>("firstDb");
        QTest::addColumn<double>("secondDb");
        QTest::addColumn<std::optional<double>>("differenceDb");
        QTest::addColumn<double>("marginDb");
        QTest::addColumn<VocalVerdict>("verdict");
        const double margin = VocalVerdictRules::defaultMarginDb;
        const double silent = VoiceBandMeter::silenceDb;
        QTest::newRow("left louder by 6 dB")
            << -20.0 << -26.0 << std::optional(-21.0) << margin << VocalVerdict::First;
        QTest::newRow("right louder by 6 dB")
            << -26.0 << -20.0 << std::optional(-21.0) << margin << VocalVerdict::Second;
        QTest::newRow("two tracks, the first louder by 6 dB")
            << -20.0 << -26.0 << std::optional<double>() << margin << VocalVerdict::First;
        QTest::newRow("1 dB apart") << -20.0 << -21.0 << std::optional(-24.0) << margin
                                    << VocalVerdict::Unsure;
        // Same levels as the first row. Only the margin changes, and 6 dB no longer reaches 8 dB.
        QTest::newRow("6 dB apart under an 8 dB margin")
            << -20.0 << -26.0 << std::optional(-21.0) << 8.0 << VocalVerdict::Unsure;
        // The difference at -50 dB lies 30 dB under the louder side at -20 dB. This must be
        // decided before the margin is looked at, or 0.5 dB apart would come out as Unsure.
        QTest::newRow("difference 30 dB below: the same sound")
            << -20.0 << -20.5 << std::optional(-50.0) << margin << VocalVerdict::NoDifference;
        QTest::newRow("silence") << silent << silent << std::optional(silent) << margin
                                 << VocalVerdict::NoDifference;
        // With no difference level to go by, quietness alone must decide: the tracks are 10 dB
        // apart, more than the 6 dB that names a side in the rows above.
        QTest::newRow("two silent tracks")
            << -80.0 << -90.0 << std::optional<double>() << margin << VocalVerdict::NoDifference;
    }
    void verdict()
    {
        QFETCH(double, firstDb);
        QFETCH(double, secondDb);
        QFETCH(std::optional<double>, differenceDb);
        QFETCH(double, marginDb);
        QFETCH(VocalVerdict, verdict);
        QCOMPARE(vocalVerdict(firstDb, secondDb, differenceDb, marginDb), verdict);
    }

    // The same accompaniment on both sides, the voice on one side only, as on a karaoke disc.
    void verdictOfASong_data()
    {
        QTest::addColumn<Side>("voiceSide");
        QTest::addColumn<VocalVerdict>("verdict");
        QTest::newRow("voice on the left") << Side::Left << VocalVerdict::First;
        QTest::newRow("voice on the right") << Side::Right << VocalVerdict::Second;
        QTest::newRow("no voice") << Side::None << VocalVerdict::NoDifference;
    }
    void verdictOfASong()
    {
        QFETCH(Side, voiceSide);
        QFETCH(VocalVerdict, verdict);
        const int rate = 48000;
        const qsizetype frames = 10 * rate;
        // The accompaniment is much stronger than the voice mixed in below. Over the full spectrum
        // the sung side is only about 0.3 dB louder, so the verdict depends on measuring the voice
        // band.
        const std::vector<float> music = mix({sine(110.0, 0.3, frames, rate),
                                              sine(5000.0, 0.2, frames, rate),
                                              noise(0.03, frames, 11)});
        const std::vector<float> sungMusic = mix({music, voice(0.15, frames, rate)});
        // These are references to the two mixes, not copies. With no voice both refer to the same
        // music, and the difference below is exactly zero.
        const std::vector<float> &left = voiceSide == Side::Left ? sungMusic : music;
        const std::vector<float> &right = voiceSide == Side::Right ? sungMusic : music;
        const std::vector<float> song = interleave({left, right});
        std::vector<float> difference(frames);
        for (qsizetype i = 0; i < frames; ++i)
            difference[i] = left[i] - right[i];

        const double leftDb = levelDb(song.data(), frames, 2, rate);
        // Starting one float later reads the right channel. The frame count stays the same: the
        // last index read is 1 + 2 * 479999 = 959999, the final float of the song.
        const double rightDb = levelDb(song.data() + 1, frames, 2, rate);
        const double differenceDb = levelDb(difference.data(), frames, 1, rate);
        QCOMPARE(vocalVerdict(leftDb, rightDb, differenceDb), verdict);

        // One pass over both sides reads what three meters read one signal at a time.
        SidesVoiceBandMeter sides(rate);
        // The song goes in as 99 blocks of 4801 frames and a last one of 4701, which std::min
        // keeps within the buffer. The meter must carry its state from block to block for the
        // levels to agree.
        for (qsizetype first = 0; first < frames; first += 4801)
            sides.add(song.data() + 2 * first, std::min<qsizetype>(4801, frames - first));
        QVERIFY(std::abs(sides.leftDb() - leftDb) < 1e-6);
        QVERIFY(std::abs(sides.rightDb() - rightDb) < 1e-6);
        QVERIFY2(std::abs(sides.differenceDb() - differenceDb) < 1e-3,
                 qPrintable(QStringLiteral("%1 against %2 dB").arg(sides.differenceDb()).arg(differenceDb)));
    }
};

QTEST_APPLESS_MAIN(TestVoiceBand)
#include "tst_voiceband.moc"
