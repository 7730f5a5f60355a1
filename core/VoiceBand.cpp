#include "core/VoiceBand.h"

#include <algorithm>
#include <cmath>

VoiceBandMeter::VoiceBandMeter(int sampleRate)
    : m_filter({Biquad::highPass(lowEdgeHz, ButterworthFourthOrder::firstQ, sampleRate),
                Biquad::highPass(lowEdgeHz, ButterworthFourthOrder::secondQ, sampleRate),
                Biquad::lowPass(highEdgeHz, ButterworthFourthOrder::firstQ, sampleRate),
                Biquad::lowPass(highEdgeHz, ButterworthFourthOrder::secondQ, sampleRate)})
{
}

void VoiceBandMeter::add(const float *samples, qsizetype count, int stride)
{
    // Summed in pieces so that the filters can shed subnormal state in long silences.
    constexpr qsizetype piece = 4096;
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
    m_filter = filter;
}

double VoiceBandMeter::levelDb() const
{
    if (m_count == 0)
        return silenceDb;
    const double meanSquare = m_sumOfSquares / double(m_count);
    return std::max(silenceDb, 10.0 * std::log10(meanSquare));
}

VocalVerdict vocalVerdict(double firstDb, double secondDb, std::optional<double> differenceDb,
                          double marginDb)
{
    using namespace VocalVerdictRules;
    const double louderDb = std::max(firstDb, secondDb);
    if (differenceDb && *differenceDb < louderDb - sameSoundDb)
        return VocalVerdict::NoDifference;
    if (louderDb < silentDb)
        return VocalVerdict::NoDifference;
    if (firstDb - secondDb >= marginDb)
        return VocalVerdict::First;
    if (secondDb - firstDb >= marginDb)
        return VocalVerdict::Second;
    return VocalVerdict::Unsure;
}
