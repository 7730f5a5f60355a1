#include "core/TruePeak.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

// Gaps interpolated together: enough for the inner loops to run on whole vectors, few
// enough that a loud moment only costs interpolation near itself.
constexpr qsizetype gapsPerGroup = 16;
// Samples taken from one call at a time, so that a whole song in one call needs no copy
// of the whole song.
constexpr qsizetype samplesPerSlice = 4096;
// The Kaiser window's shape: flat within 0.1 dB up to 0.35 of the sample rate, which
// keeps the reading within the half-decibel the measure allows for music.
constexpr double kaiserBeta = 5.0;
constexpr int history = TruePeakMeter::tapsPerPhase - 1;
// A group's windows together span this many samples, rounded up to whole vectors; the
// buffers hold enough samples after the last gap for the last group to read them.
constexpr qsizetype groupSpan = (gapsPerGroup + history + 3) / 4 * 4;
constexpr qsizetype padding = groupSpan;
// The samples before gap n that its window starts at.
constexpr int lead = TruePeakMeter::tapsPerPhase / 2 - 1;

// Modified Bessel function of the first kind, order zero, by its power series.
double besselI0(double x)
{
    double sum = 1.0;
    double term = 1.0;
    for (int k = 1; k < 40; ++k) {
        const double factor = x / (2.0 * k);
        term *= factor * factor;
        sum += term;
        if (term < sum * 1e-17)
            break;
    }
    return sum;
}

double windowedSinc(double t)
{
    const double halfWidth = TruePeakMeter::tapsPerPhase / 2.0;
    const double r = t / halfWidth;
    if (std::abs(r) >= 1.0)
        return 0.0;
    const double sinc = t == 0.0 ? 1.0 : std::sin(std::numbers::pi * t) / (std::numbers::pi * t);
    return sinc * besselI0(kaiserBeta * std::sqrt(1.0 - r * r)) / besselI0(kaiserBeta);
}

} // namespace

TruePeakMeter::TruePeakMeter() : m_samples(history + samplesPerSlice + padding, 0.0f)
{
    double bound = 1.0;
    for (int p = 0; p < oversampling - 1; ++p) {
        const double offset = double(p + 1) / oversampling;
        std::array<double, tapsPerPhase> taps{};
        double sum = 0.0;
        for (int k = 0; k < tapsPerPhase; ++k) {
            taps[k] = windowedSinc(offset - (k - lead));
            sum += taps[k];
        }
        // Unity gain at 0 Hz for every phase, so a steady level reads the same between
        // the samples as at them.
        double absoluteSum = 0.0;
        for (int k = 0; k < tapsPerPhase; ++k) {
            m_phases[p][k] = float(taps[k] / sum);
            absoluteSum += std::abs(taps[k] / sum);
        }
        bound = std::max(bound, absoluteSum);
    }
    m_gainBound = float(bound);
}

void TruePeakMeter::add(const float *samples, qsizetype count, int stride)
{
    while (count > 0) {
        const qsizetype slice = std::min(count, samplesPerSlice);
        for (qsizetype i = 0; i < slice; ++i)
            m_samples[history + i] = samples[i * stride];
        m_peak = peakOfGaps(m_samples.data(), slice, m_peak);
        std::copy_n(m_samples.begin() + slice, history, m_samples.begin());
        samples += slice * stride;
        count -= slice;
    }
}

double TruePeakMeter::peak() const
{
    // The last samples' gaps wait for samples that may never come: read them as if
    // silence followed.
    std::array<float, history + padding> padded{};
    std::copy(m_samples.begin(), m_samples.begin() + history, padded.begin());
    return peakOfGaps(padded.data(), history, m_peak);
}

float TruePeakMeter::peakOfGaps(const float *buffer, qsizetype gaps, float knownPeak) const
{
    float best = knownPeak;
    for (qsizetype first = 0; first < gaps; first += gapsPerGroup) {
        const qsizetype n = std::min(gapsPerGroup, gaps - first);
        // Gap g lies between buffer[lead + g] and the sample after it; its window is
        // buffer[g, g + tapsPerPhase).
        const float *window = buffer + first;
        float loudest = 0.0f;
        for (qsizetype i = 0; i < groupSpan; ++i)
            loudest = std::max(loudest, std::abs(window[i]));
        if (loudest * m_gainBound <= best)
            continue;
        for (qsizetype i = 0; i < n; ++i)
            best = std::max(best, std::abs(window[lead + i]));
        best = std::max(best, interpolatedPeak(window, n));
    }
    return best;
}

// The measure's inner loop, which most of a song's analysis is spent in: built also for
// processors with 8-wide vectors and fused multiply-add, chosen when the program starts.
#if defined(__GNUC__) && defined(__x86_64__) && !defined(__clang__)
__attribute__((target_clones("arch=x86-64-v3", "default")))
#endif
float TruePeakMeter::interpolatedPeak(const float *window, qsizetype gaps) const
{
    // Always a whole group, which the compiler turns into vector code; the gaps beyond
    // `gaps` read padding and are left out of the peak.
    std::array<float, gapsPerGroup> loudest{};
    for (const Phase &phase : m_phases) {
        std::array<float, gapsPerGroup> sums{};
        for (int k = 0; k < tapsPerPhase; ++k) {
            const float tap = phase[k];
            for (qsizetype i = 0; i < gapsPerGroup; ++i)
                sums[i] += tap * window[i + k];
        }
        for (qsizetype i = 0; i < gapsPerGroup; ++i)
            loudest[i] = std::max(loudest[i], std::abs(sums[i]));
    }
    return *std::max_element(loudest.begin(), loudest.begin() + gaps);
}
