#pragma once

#include "core/Biquad.h"
#include "core/TruePeak.h"

#include <QList>

#include <array>
#include <optional>
#include <utility>
#include <vector>

// How loud a song sounds, as broadcasters measure it (ITU-R BS.1770-4, EBU R128): the
// integrated loudness over the whole signal in LUFS, and its true peak in dBTP.
//
// Frames come in blocks of any size, as a decoder produces them; the 400 ms gating blocks
// (a new one every 100 ms) are formed across calls, so how the signal is cut up never
// changes the result.
class LoudnessMeter {
public:
    // One weight per channel: 1.0 for left, right and centre, 1.41 for the surround
    // channels; a mono channel played on both speakers weighs 2.0, so it measures the
    // same as that signal on two channels.
    LoudnessMeter(int sampleRate, QList<double> channelWeights);

    int channelCount() const { return int(m_weights.size()); }

    // `frames` interleaved frames of channelCount() samples each, nominally -1.0..1.0.
    void add(const float *interleaved, qsizetype frames);

    // The gated loudness of everything added so far; nullopt when no 400 ms block is
    // louder than the absolute gate (silence, or less than 400 ms of signal).
    std::optional<double> integratedLufs() const;
    // The same channels weighed anew, one weight each: {1.0, 0.0} is the left channel
    // alone. What one pass over a song tells of each of its sides.
    std::optional<double> integratedLufsOf(const QList<double> &channelWeights) const;

    // The highest true peak over all channels; minus infinity for silence.
    double truePeakDbtp() const;
    // The true peak of one channel.
    double truePeakDbtpOf(int channel) const;

private:
    // The two stages of the K-weighting pre-filter: a high shelf for the head's effect,
    // then a high-pass that ignores the lowest bass.
    using KWeighting = BiquadCascade<2>;

    qint64 quarterStart(qint64 quarter) const;
    // Runs the channels from `firstChannel` on, as many as `Channel` counts, through
    // their filters: `frames` frames of the current quarter.
    template <size_t... Channel>
    void weigh(const float *interleaved, qsizetype frames, int firstChannel, std::index_sequence<Channel...>);
    void closeQuarter();

    int m_sampleRate;
    QList<double> m_weights;
    std::vector<KWeighting> m_filters;
    std::vector<TruePeakMeter> m_peaks;

    // Gating blocks overlap by three quarters, so the signal is summed in quarters of
    // 100 ms and each block is the sum of the last four.
    // Each channel is summed apart, so that it can be weighed afterwards.
    qint64 m_frame = 0;
    qint64 m_quarter = 0;
    qint64 m_quarterEnd = 0;
    std::vector<double> m_quarterEnergies;              // a channel's, this quarter
    std::array<std::vector<double>, 4> m_lastQuarters; // the last four quarters'
    // The mean square of every complete gating block, a channel after another.
    std::vector<double> m_blockPowers;
};
