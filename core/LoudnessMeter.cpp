#include "core/LoudnessMeter.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// The K-weighting filter as BS.1770 defines it, at 48 kHz.
constexpr Biquad shelfAt48k{1.53512485958697, -2.69169618940638, 1.19839281085285,
                            -1.69065929318241, 0.73248077421585};
constexpr Biquad highPassAt48k{1.0, -2.0, 1.0, -1.99004745483398, 0.99007225036621};
constexpr int definingRate = 48000;

// The K-filter lifts 1 kHz by about 0.691 dB; the offset takes that back so that a 1 kHz
// tone reads its mean-square level.
constexpr double kWeightingOffsetDb = -0.691;
constexpr double absoluteGateLufs = -70.0;
constexpr double relativeGateLu = -10.0;
constexpr int quartersPerBlock = 4;
constexpr int quartersPerSecond = 10;

// The same filter at another sample rate: the 48 kHz section is taken back to the analog
// filter it is the bilinear transform of, and transformed again at the new rate. Both
// rates then agree wherever the ear cares, up to the warping near each Nyquist frequency.
Biquad atSampleRate(const Biquad &at48k, int sampleRate)
{
    if (sampleRate == definingRate)
        return at48k;
    // Analog numerator and denominator in s / (2 * 48000): coefficients of s^2, s, 1.
    const double num2 = at48k.b0 - at48k.b1 + at48k.b2;
    const double num1 = 2.0 * (at48k.b0 - at48k.b2);
    const double num0 = at48k.b0 + at48k.b1 + at48k.b2;
    const double den2 = 1.0 - at48k.a1 + at48k.a2;
    const double den1 = 2.0 * (1.0 - at48k.a2);
    const double den0 = 1.0 + at48k.a1 + at48k.a2;
    // s / (2 * 48000) = r (z - 1) / (z + 1) at the new rate.
    const double r = double(sampleRate) / definingRate;
    const double r2 = r * r;
    const double a0 = den2 * r2 + den1 * r + den0;
    return Biquad{(num2 * r2 + num1 * r + num0) / a0, 2.0 * (num0 - num2 * r2) / a0,
            (num2 * r2 - num1 * r + num0) / a0, 2.0 * (den0 - den2 * r2) / a0,
            (den2 * r2 - den1 * r + den0) / a0};
}

double powerOf(double lufs)
{
    return std::pow(10.0, (lufs - kWeightingOffsetDb) / 10.0);
}

double lufsOf(double power)
{
    return kWeightingOffsetDb + 10.0 * std::log10(power);
}

// Mean power of the blocks above `threshold`; nullopt when there are none.
std::optional<double> meanPowerAbove(const std::vector<double> &powers, double threshold)
{
    double sum = 0.0;
    qsizetype count = 0;
    for (double power : powers) {
        if (power > threshold) {
            sum += power;
            ++count;
        }
    }
    if (count == 0)
        return std::nullopt;
    return sum / double(count);
}

} // namespace

LoudnessMeter::LoudnessMeter(int sampleRate, QList<double> channelWeights)
    : m_sampleRate(sampleRate), m_weights(std::move(channelWeights))
{
    Q_ASSERT(sampleRate >= quartersPerSecond);
    Q_ASSERT(!m_weights.isEmpty());
    const KWeighting filter({atSampleRate(shelfAt48k, sampleRate),
                             atSampleRate(highPassAt48k, sampleRate)});
    m_filters.assign(m_weights.size(), filter);
    m_peaks.resize(m_weights.size());
    m_quarterEnd = quarterStart(1);
}

qint64 LoudnessMeter::quarterStart(qint64 quarter) const
{
    // Rounded down, so that rates not divisible by ten still cover every frame once.
    return quarter * m_sampleRate / quartersPerSecond;
}

void LoudnessMeter::add(const float *interleaved, qsizetype frames)
{
    const int channels = channelCount();
    for (int c = 0; c < channels; ++c)
        m_peaks[c].add(interleaved + c, frames, channels);

    while (frames > 0) {
        const qsizetype n = qsizetype(std::min<qint64>(frames, m_quarterEnd - m_frame));
        for (int c = 0; c < channels; ++c) {
            // A local copy of the filter stays in registers through the loop.
            KWeighting filter = m_filters[c];
            const float *x = interleaved + c;
            double sum = 0.0;
            for (qsizetype i = 0; i < n; ++i) {
                const double z = filter.process(x[i * channels]);
                sum += z * z;
            }
            m_filters[c] = filter;
            m_quarterEnergy += m_weights.at(c) * sum;
        }
        m_frame += n;
        interleaved += n * channels;
        frames -= n;
        if (m_frame == m_quarterEnd)
            closeQuarter();
    }
}

void LoudnessMeter::closeQuarter()
{
    m_lastQuarters[m_quarter % quartersPerBlock] = m_quarterEnergy;
    if (m_quarter >= quartersPerBlock - 1) {
        double energy = 0.0;
        for (double quarter : m_lastQuarters)
            energy += quarter;
        const qint64 frames = m_quarterEnd - quarterStart(m_quarter - (quartersPerBlock - 1));
        m_blockPowers.push_back(energy / double(frames));
    }
    for (KWeighting &filter : m_filters)
        filter.flushTinyState();
    ++m_quarter;
    m_quarterEnd = quarterStart(m_quarter + 1);
    m_quarterEnergy = 0.0;
}

std::optional<double> LoudnessMeter::integratedLufs() const
{
    const std::optional<double> ungated = meanPowerAbove(m_blockPowers, powerOf(absoluteGateLufs));
    if (!ungated)
        return std::nullopt;
    const double relativeGate = powerOf(lufsOf(*ungated) + relativeGateLu);
    const std::optional<double> gated =
        meanPowerAbove(m_blockPowers, std::max(relativeGate, powerOf(absoluteGateLufs)));
    if (!gated)
        return std::nullopt;
    return lufsOf(*gated);
}

double LoudnessMeter::truePeakDbtp() const
{
    double peak = 0.0;
    for (const TruePeakMeter &meter : m_peaks)
        peak = std::max(peak, meter.peak());
    if (peak <= 0.0)
        return -std::numeric_limits<double>::infinity();
    return 20.0 * std::log10(peak);
}
