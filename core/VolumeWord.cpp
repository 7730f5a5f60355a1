/*
 * Packs two slider levels into one word and reads each half back as a gain.
 */
#include "core/VolumeWord.h"

namespace VolumeWord {

quint32 withLeft(quint32 word, int level)
{
    return (word & 0xFFFF0000u) | (quint32(level) << 8);
}

quint32 withRight(quint32 word, int level)
{
    return (word & 0x0000FFFFu) | (quint32(level) << 24);
}

quint32 bothChannels(int level)
{
    return (quint32(level) << 8) | (quint32(level) << 24);
}

double leftGain(quint32 word)
{
    // Level 255 is stored as 0xFF00, so its gain is about 0.996, not 1.
    return double(word & 0xFFFFu) / 0xFFFF;
}

double rightGain(quint32 word)
{
    return double(word >> 16) / 0xFFFF;
}

} // namespace VolumeWord
