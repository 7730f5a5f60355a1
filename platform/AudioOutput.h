#pragma once

#include "core/ChannelCommand.h"

#include <QtGlobal>

class MediaDevice;

// The player's own stereo output: the volume word and the channel switch, combined
// into one gain per channel for every media device, now and for media opened later.
// It never touches the desktop's master volume.
namespace AudioOutput {

quint32 volumeWord();
void setVolumeWord(quint32 word);

ChannelSwitch channels();
void setChannels(ChannelSwitch channels);

// Gives a device created after a change the gains chosen so far; before the first
// change the output stays as the engine has it.
void applyTo(MediaDevice &device);

} // namespace AudioOutput

// The wave-output volume as the volume sliders read and write it.
namespace WaveOut {
inline quint32 volume() { return AudioOutput::volumeWord(); }
inline void setVolume(quint32 word) { AudioOutput::setVolumeWord(word); }
} // namespace WaveOut

// Text commands to every open medium ("set all audio left on", ...). A text that is
// no command is ignored.
namespace MciCommands {
void send(const QString &command);

// Commands sent while a batch lives reach the media together when it ends, so "all
// off" followed by "left on" never silences both channels in between.
class Batch {
public:
    Batch();
    ~Batch();
    Batch(const Batch &) = delete;
    Batch &operator=(const Batch &) = delete;
};
} // namespace MciCommands
