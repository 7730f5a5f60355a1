/*
 * Builds float sample buffers in memory: generators make single signals, and the combining
 * functions sum, interleave or join them into new buffers. Nothing is shared between calls, so
 * equal arguments give equal buffers.
 */
#include "tests/support/TestSignals.h"

#include <QRandomGenerator>

#include <cmath>
#include <numbers>

namespace TestSignals {

double amplitudeOf(double dbfs)
{
    // 0 gives 1.0, -20 gives 0.1 and -6 about 0.501.
    return std::pow(10.0, dbfs / 20.0);
}

std::vector<float> sine(double hz, double amplitude, qsizetype count, int sampleRate,
                        double phaseRadians)
{
    std::vector<float> samples(count);
    // Radians per sample: 1000 Hz at 48000 is 2 pi / 48, a period of 48 samples. Multiplying by
    // the index avoids the rounding drift of a running sum.
    const double step = 2.0 * std::numbers::pi * hz / sampleRate;
    for (qsizetype i = 0; i < count; ++i)
        samples[i] = float(amplitude * std::sin(step * double(i) + phaseRadians));
    return samples;
}

std::vector<float> noise(double amplitude, qsizetype count, quint32 seed)
{
    QRandomGenerator generator(seed);
    std::vector<float> samples(count);
    // Maps [0, 1) onto [-amplitude, amplitude).
    for (float &sample : samples)
        sample = float(amplitude * (2.0 * generator.generateDouble() - 1.0));
    return samples;
}

std::vector<float> mix(const QList<std::vector<float>> &sources)
{
    // value(0) yields an empty signal for an empty list, so the sum is empty too.
    std::vector<float> sum(sources.value(0).size(), 0.0f);
    for (const std::vector<float> &signal : sources) {
        Q_ASSERT(signal.size() == sum.size());
        for (size_t i = 0; i < sum.size(); ++i)
            sum[i] += signal[i];
    }
    return sum;
}

std::vector<float> interleave(const QList<std::vector<float>> &channels)
{
    // The first channel sets the length; the others must be at least as long. {1, 2} and {3, 4}
    // become 1, 3, 2, 4.
    const size_t frames = channels.value(0).size();
    std::vector<float> frameSamples;
    frameSamples.reserve(frames * channels.size());
    for (size_t i = 0; i < frames; ++i) {
        for (const std::vector<float> &channel : channels)
            frameSamples.push_back(channel[i]);
    }
    return frameSamples;
}

std::vector<float> concatenate(const QList<std::vector<float>> &pieces)
{
    std::vector<float> whole;
    for (const std::vector<float> &piece : pieces)
        whole.insert(whole.end(), piece.begin(), piece.end());
    return whole;
}

} // namespace TestSignals
