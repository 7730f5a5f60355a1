#pragma once

#include <QtGlobal>

// The output volume as one 32-bit word: bits 0-15 the left channel, bits 16-31 the
// right, each 0 (silent) to 0xFFFF (full). A slider level of 0..255 becomes a channel
// value of level << 8, so 255 gives 0xFF00.
namespace VolumeWord {

quint32 withLeft(quint32 word, int level);
quint32 withRight(quint32 word, int level);
quint32 bothChannels(int level);

// Linear gain 0..1 of each half.
double leftGain(quint32 word);
double rightGain(quint32 word);

} // namespace VolumeWord
