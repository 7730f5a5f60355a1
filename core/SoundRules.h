#pragma once

#include "core/SongSound.h"

#include <QList>

#include <optional>

// The rendition a song starts in: the operator's last choice on the file, else, where its
// accompaniment is known, the accompaniment (or, with a room that starts in 原唱, the
// other one). Nothing where nothing is known: the file plays as it comes.
std::optional<Rendition> startRendition(const SongSound &sound, bool startInAccompaniment);

// Equal loudness: what a rendition is turned up or down by to sound at `targetLufs`.
// A boost stops where the true peak would pass PeakCeilingDb, so nothing clips; a
// rendition without a loudness (silence) is left as it is.
namespace Loudness {
constexpr double DefaultTargetLufs = -16;
constexpr double PeakCeilingDb = -1;
constexpr double MaxBoostDb = 18;
constexpr double MaxCutDb = -30;
} // namespace Loudness
double loudnessGainDb(const RenditionLoudness &loudness, double targetLufs);

// The gain a measured song usually plays at: that of the rendition it starts in, else of
// the whole of it (or its first track).
double typicalGainDb(const SongSound &sound, bool startInAccompaniment, double targetLufs);

// The middle of the gains of songs measured near an unmeasured one, which plays at it
// until it is measured itself; 0 dB with none.
double medianGainDb(QList<double> gains);
