#pragma once

#include "core/Biquad.h"

#include <QtGlobal>

#include <optional>

// The mean-square energy of a mono signal in the band where a singing voice carries
// most of its energy, 300-3400 Hz, while the bass and the cymbals of the accompaniment
// are mostly left out: fourth-order Butterworth high-pass and low-pass filters.
class VoiceBandMeter {
public:
    static constexpr double lowEdgeHz = 300.0;
    static constexpr double highEdgeHz = 3400.0;
    // What levelDb() reads for silence: finite, so that two silent levels still subtract.
    static constexpr double silenceDb = -300.0;

    explicit VoiceBandMeter(int sampleRate);

    // `count` samples, `stride` floats apart: one channel of interleaved frames, or a
    // signal of its own with stride 1.
    void add(const float *samples, qsizetype count, int stride = 1);

    // 10 log10 of the mean square of the band-passed signal over everything added: a
    // full-scale sine in the band reads -3 dB.
    double levelDb() const;

private:
    BiquadCascade<4> m_filter;
    double m_sumOfSquares = 0.0;
    qint64 m_count = 0;
};

// The voice band of both sides of a stereo track and of their difference, in one pass.
// The filters are linear, so the band of the difference is the difference of the sides'
// bands: two filters do the work of three, and running side by side they wait on each
// other's arithmetic less than one after the other.
class SidesVoiceBandMeter {
public:
    explicit SidesVoiceBandMeter(int sampleRate);

    // `count` interleaved stereo frames.
    void add(const float *frames, qsizetype count);

    double leftDb() const;
    double rightDb() const;
    double differenceDb() const;

private:
    BiquadCascade<4> m_left;
    BiquadCascade<4> m_right;
    double m_leftSquares = 0.0;
    double m_rightSquares = 0.0;
    double m_differenceSquares = 0.0;
    qint64 m_count = 0;
};

enum class VocalVerdict { First, Second, NoDifference, Unsure };

namespace VocalVerdictRules {
// A difference this far below the louder side means both sides carry the same sound.
inline constexpr double sameSoundDb = 20.0;
// Renditions both quieter than this carry nothing to tell apart.
inline constexpr double silentDb = -70.0;
// How much louder in the voice band the rendition with the vocal must be, by default.
inline constexpr double defaultMarginDb = 3.0;
} // namespace VocalVerdictRules

// Which of two renditions of a song carries the vocal. firstDb/secondDb: voice-band
// levels of the two renditions (two audio tracks, or the left and right side of one
// stereo track). differenceDb: the voice-band level of first - second when the two are
// sample-aligned sides of one track (nullopt for two tracks).
VocalVerdict vocalVerdict(double firstDb, double secondDb, std::optional<double> differenceDb,
                          double marginDb = VocalVerdictRules::defaultMarginDb);
