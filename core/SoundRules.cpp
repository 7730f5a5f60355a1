/*
 * Picks the rendition a song starts in and the gain in dB that brings it towards a target
 * loudness. typicalGainDb() joins the two for one song, and medianGainDb() reduces many gains to
 * one. Without a measured loudness the gain is 0.
 */
#include "core/SoundRules.h"

#include <QtGlobal>

#include <algorithm>

std::optional<Rendition> startRendition(const SongSound &sound, bool startInAccompaniment)
{
    if (sound.chosen)
        return sound.chosen;
    switch (sound.accompaniment) {
    case SongSound::Accompaniment::First:
        return startInAccompaniment ? Rendition::First : Rendition::Second;
    case SongSound::Accompaniment::Second:
        return startInAccompaniment ? Rendition::Second : Rendition::First;
    case SongSound::Accompaniment::Unknown:
    case SongSound::Accompaniment::NoVocal:
    case SongSound::Accompaniment::Unsure:
        break;
    }
    return std::nullopt;
}

double loudnessGainDb(const RenditionLoudness &loudness, double targetLufs)
{
    if (!loudness.lufs)
        return 0;
    double gain = targetLufs - *loudness.lufs;
    // A boost stops at the peak ceiling: 6 dB wanted with 4 dB of headroom gives 4, and a peak
    // already over the ceiling gives 0, not a cut.
    if (gain > 0)
        gain = std::max(0.0, std::min(gain, Loudness::PeakCeilingDb - loudness.truePeakDb));
    return qBound(Loudness::MaxCutDb, gain, Loudness::MaxBoostDb);
}

double typicalGainDb(const SongSound &sound, bool startInAccompaniment, double targetLufs)
{
    // Used only when startRendition() names none.
    Rendition rendition = sound.loudnessOf(Rendition::Whole).lufs ? Rendition::Whole : Rendition::First;
    if (const std::optional<Rendition> start = startRendition(sound, startInAccompaniment))
        rendition = *start;
    return loudnessGainDb(sound.loudnessOf(rendition), targetLufs);
}

double medianGainDb(QList<double> gains)
{
    if (gains.isEmpty())
        return 0;
    std::sort(gains.begin(), gains.end());
    // Four gains average indexes 1 and 2; five take index 2.
    const qsizetype middle = gains.size() / 2;
    return gains.size() % 2 ? gains[middle] : (gains[middle - 1] + gains[middle]) / 2;
}
