#include "core/LoudnessMeter.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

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

double square(double x)
{
    return x * x;
}

double dbtpOf(double peak)
{
    if (peak <= 0.0)
        return -std::numeric_limits<double>::infinity();
    return 20.0 * std::log10(peak);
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
    m_quarterEnergies.assign(m_weights.size(), 0.0);
    for (std::vector<double> &quarter : m_lastQuarters)
        quarter.assign(m_weights.size(), 0.0);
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
        // Two channels at a time: each filter waits on its own last output, and two of
        // them in one loop wait on each other's arithmetic less.
        int c = 0;
        for (; c + 1 < channels; c += 2)
            weigh(interleaved, n, c, std::make_index_sequence<2>{});
        if (c < channels)
            weigh(interleaved, n, c, std::make_index_sequence<1>{});
        m_frame += n;
        interleaved += n * channels;
        frames -= n;
        if (m_frame == m_quarterEnd)
            closeQuarter();
    }
}

template <size_t... Channel>
void LoudnessMeter::weigh(const float *interleaved, qsizetype frames, int firstChannel, std::index_sequence<Channel...>)
{
    const int channels = channelCount();
    // Local copies of the filters, each with an index fixed when compiled, stay in
    // registers through the loop.
    std::array<KWeighting, sizeof...(Channel)> filters{m_filters[size_t(firstChannel) + Channel]...};
    std::array<double, sizeof...(Channel)> sums{};
    const float *x = interleaved + firstChannel;
    for (qsizetype i = 0; i < frames; ++i) {
        const float *frame = x + i * channels;
        ((sums[Channel] += square(filters[Channel].process(frame[Channel]))), ...);
    }
    ((m_filters[size_t(firstChannel) + Channel] = filters[Channel]), ...);
    ((m_quarterEnergies[size_t(firstChannel) + Channel] += sums[Channel]), ...);
}

void LoudnessMeter::closeQuarter()
{
    m_lastQuarters[m_quarter % quartersPerBlock] = m_quarterEnergies;
    if (m_quarter >= quartersPerBlock - 1) {
        const qint64 frames = m_quarterEnd - quarterStart(m_quarter - (quartersPerBlock - 1));
        for (int c = 0; c < channelCount(); ++c) {
            double energy = 0.0;
            for (const std::vector<double> &quarter : m_lastQuarters)
                energy += quarter[size_t(c)];
            m_blockPowers.push_back(energy / double(frames));
        }
    }
    for (KWeighting &filter : m_filters)
        filter.flushTinyState();
    ++m_quarter;
    m_quarterEnd = quarterStart(m_quarter + 1);
    std::fill(m_quarterEnergies.begin(), m_quarterEnergies.end(), 0.0);
}

std::optional<double> LoudnessMeter::integratedLufs() const
{
    return integratedLufsOf(m_weights);
}

std::optional<double> LoudnessMeter::integratedLufsOf(const QList<double> &channelWeights) const
{
    Q_ASSERT(channelWeights.size() == m_weights.size());
    const size_t channels = size_t(channelCount());
    std::vector<double> blockPowers(m_blockPowers.size() / channels);
    for (size_t b = 0; b < blockPowers.size(); ++b)
        for (size_t c = 0; c < channels; ++c)
            blockPowers[b] += channelWeights.at(qsizetype(c)) * m_blockPowers[b * channels + c];
    const std::optional<double> ungated = meanPowerAbove(blockPowers, powerOf(absoluteGateLufs));
    if (!ungated)
        return std::nullopt;
    const double relativeGate = powerOf(lufsOf(*ungated) + relativeGateLu);
    const std::optional<double> gated =
        meanPowerAbove(blockPowers, std::max(relativeGate, powerOf(absoluteGateLufs)));
    if (!gated)
        return std::nullopt;
    return lufsOf(*gated);
}

double LoudnessMeter::truePeakDbtp() const
{
    double peak = 0.0;
    for (const TruePeakMeter &meter : m_peaks)
        peak = std::max(peak, meter.peak());
    return dbtpOf(peak);
}

double LoudnessMeter::truePeakDbtpOf(int channel) const
{
    return dbtpOf(m_peaks.at(size_t(channel)).peak());
}
