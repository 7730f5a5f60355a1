#pragma once

#include "core/ChannelChoice.h"

#include <QObject>

#include <optional>

// The player's own stereo output: the volume word and the channel switch, combined
// into one gain per channel. Whoever owns a media device pushes the gains into it
// (see DeviceGains); it never touches the desktop's master volume.
namespace AudioOutput {

// The output volume as one word (see VolumeWord): what a level change reads and keeps.
quint32 volumeWord();
void setVolumeWord(quint32 word);
// A slider level 0..255 for one channel or both; the other channel keeps its volume.
void setLeftLevel(int level);
void setRightLevel(int level);
void setBothLevels(int level);

ChannelSwitch channels();
// Both channels switched at once: a change from one side to the other is never heard
// as silence or as both in between.
void setChannels(ChannelSwitch channels);
void setChannelChoice(ChannelChoice choice);

struct Gains {
    double left;
    double right;
};
// The gains chosen so far; nothing before the first change, when the output stays as
// the engine has it.
std::optional<Gains> gains();

// Tells of every change of the gains.
class Changes : public QObject {
    Q_OBJECT
signals:
    void gainsChanged();
};
Changes &changes();

} // namespace AudioOutput
