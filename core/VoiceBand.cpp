/*
 * Band-passes samples and sums their squares, from which levels are read in dB, then compares two
 * such levels to tell which rendition holds the vocal. Filter state and sums carry over from one
 * add() to the next, so a signal can be fed in consecutive blocks, in order, and its levels read
 * at any point. The verdict works on the levels alone.
 */
#include "core/VoiceBand.h"

#include <algorithm>
#include <cmath>

namespace {

// Summed in pieces so that the filters can shed subnormal state in long silences.
constexpr qsizetype piece = 4096;

// Each band edge takes two second-order sections with different Q values, which together give one
// fourth-order Butterworth slope.
BiquadCascade<4> voiceBandFilter(int sampleRate)
{
    return BiquadCascade<4>({Biquad::highPass(VoiceBandMeter::lowEdgeHz, ButterworthFourthOrder::firstQ, sampleRate),
                             Biquad::highPass(VoiceBandMeter::lowEdgeHz, ButterworthFourthOrder::secondQ, sampleRate),
                             Biquad::lowPass(VoiceBandMeter::highEdgeHz, ButterworthFourthOrder::firstQ, sampleRate),
                             Biquad::lowPass(VoiceBandMeter::highEdgeHz, ButterworthFourthOrder::secondQ, sampleRate)});
}

double levelDbOf(double sumOfSquares, qint64 count)
{
    // With nothing added the mean would be 0 / 0, a NaN.
    if (count == 0)
        return VoiceBandMeter::silenceDb;
    // A sum of 0 makes the logarithm minus infinity, which the maximum lifts to silenceDb.
    return std::max(VoiceBandMeter::silenceDb, 10.0 * std::log10(sumOfSquares / double(count)));
}

} // namespace

VoiceBandMeter::VoiceBandMeter(int sampleRate) : m_filter(voiceBandFilter(sampleRate))
{
}

void VoiceBandMeter::add(const float *samples, qsizetype count, int stride)
{
    // A local copy of the filter stays in registers through the loop.
    BiquadCascade<4> filter = m_filter;
    while (count > 0) {
        const qsizetype n = std::min(count, piece);
        double sum = 0.0;
        for (qsizetype i = 0; i < n; ++i) {
            const double y = filter.process(samples[i * stride]);
            sum += y * y;
        }
        filter.flushTinyState();
        m_sumOfSquares += sum;
        m_count += n;
        samples += n * stride;
        count -= n;
    }
    // Without this the next call would filter on from the state before this block.
    m_filter = filter;
}

double VoiceBandMeter::levelDb() const
{
    return levelDbOf(m_sumOfSquares, m_count);
}

SidesVoiceBandMeter::SidesVoiceBandMeter(int sampleRate)
    : m_left(voiceBandFilter(sampleRate)), m_right(voiceBandFilter(sampleRate))
{
}

void SidesVoiceBandMeter::add(const float *frames, qsizetype count)
{
    BiquadCascade<4> left = m_left;
    BiquadCascade<4> right = m_right;
    while (count > 0) {
        const qsizetype n = std::min(count, piece);
        double leftSum = 0.0;
        double rightSum = 0.0;
        double differenceSum = 0.0;
        for (qsizetype i = 0; i < n; ++i) {
            const double l = left.process(frames[2 * i]);
            const double r = right.process(frames[2 * i + 1]);
            leftSum += l * l;
            rightSum += r * r;
            // Sides that are equal throughout add 0 here, so differenceDb() then reads -300.
            differenceSum += (l - r) * (l - r);
        }
        left.flushTinyState();
        right.flushTinyState();
        m_leftSquares += leftSum;
        m_rightSquares += rightSum;
        m_differenceSquares += differenceSum;
        m_count += n;
        frames += 2 * n;
        count -= n;
    }
    m_left = left;
    m_right = right;
}

double SidesVoiceBandMeter::leftDb() const
{
    return levelDbOf(m_leftSquares, m_count);
}

double SidesVoiceBandMeter::rightDb() const
{
    return levelDbOf(m_rightSquares, m_count);
}

double SidesVoiceBandMeter::differenceDb() const
{
    return levelDbOf(m_differenceSquares, m_count);
}

VocalVerdict vocalVerdict(double firstDb, double secondDb, std::optional<double> differenceDb,
                          double marginDb)
{
    using namespace VocalVerdictRules;
    const double louderDb = std::max(firstDb, secondDb);
    // With sides at -20 and -22 dB the limit is -40, so a difference of -45 counts as the same
    // sound.
    if (differenceDb && *differenceDb < louderDb - sameSoundDb)
        return VocalVerdict::NoDifference;
    // Tested before the margin: -75 against -90 would otherwise pass as a clear First.
    if (louderDb < silentDb)
        return VocalVerdict::NoDifference;
    // The margin itself is enough: at 3 dB, -20 against -23 gives First, while -20 against -22
    // ends as Unsure.
    if (firstDb - secondDb >= marginDb)
        return VocalVerdict::First;
    if (secondDb - firstDb >= marginDb)
        return VocalVerdict::Second;
    return VocalVerdict::Unsure;
}
