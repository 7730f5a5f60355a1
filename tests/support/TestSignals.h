#pragma once

#include <QList>
#include <QtGlobal>

#include <vector>

// Sample buffers made in the test itself: tones, noise, and their interleaving.
namespace TestSignals {

// Linear amplitude of a level in dB relative to full scale (peak, as meters state tones).
double amplitudeOf(double dbfs);

// amplitude * sin(2 pi hz t + phase) for `count` samples at `sampleRate`.
std::vector<float> sine(double hz, double amplitude, qsizetype count, int sampleRate,
                        double phaseRadians = 0.0);

// Uniform noise between -amplitude and amplitude, the same for the same seed.
std::vector<float> noise(double amplitude, qsizetype count, quint32 seed);

// The sample-by-sample sum of equally long sources.
std::vector<float> mix(const QList<std::vector<float>> &sources);

// Frames of one sample from each channel in turn.
std::vector<float> interleave(const QList<std::vector<float>> &channels);

// One signal after another.
std::vector<float> concatenate(const QList<std::vector<float>> &pieces);

} // namespace TestSignals
