#pragma once

#include <QtGlobal>

#include <array>
#include <vector>

// The highest absolute value of one channel's signal between its samples as well as at
// them, found by 4x oversampling: each gap between two samples gets three interpolated
// points from a short windowed-sinc filter. The signal is taken to start and end in silence.
class TruePeakMeter {
public:
    static constexpr int oversampling = 4;
    static constexpr int tapsPerPhase = 12;

    TruePeakMeter();

    // `count` samples, `stride` floats apart (one channel of interleaved frames).
    void add(const float *samples, qsizetype count, int stride = 1);

    // Linear; 0 for silence.
    double peak() const;

private:
    using Phase = std::array<float, tapsPerPhase>;

    // The larger of knownPeak and the peak of `gaps` gaps whose windows start at buffer.
    float peakOfGaps(const float *buffer, qsizetype gaps, float knownPeak) const;
    float interpolatedPeak(const float *window, qsizetype gaps) const;

    // The three interpolating phases; the fourth is the sample itself.
    std::array<Phase, oversampling - 1> m_phases;
    // The largest interpolated value a window of samples at most 1.0 in size can produce,
    // so that quiet stretches need no interpolation at all.
    float m_gainBound = 1.0f;
    // The last tapsPerPhase - 1 samples, whose later gaps still lack samples after them,
    // followed by the samples of the current call and room for a group to read past them.
    std::vector<float> m_samples;
    float m_peak = 0.0f;
};
