#pragma once

#include "core/ChannelCommand.h"

#include <QObject>

#include <optional>

// The player's own stereo output: the volume word and the channel switch, combined
// into one gain per channel. Whoever owns a media device pushes the gains into it
// (see DeviceGains); it never touches the desktop's master volume.
namespace AudioOutput {

quint32 volumeWord();
void setVolumeWord(quint32 word);

ChannelSwitch channels();
void setChannels(ChannelSwitch channels);

struct Gains {
    double left;
    double right;
};
// The gains chosen so far; nothing before the first change, when the output stays as
// the engine has it.
std::optional<Gains> gains();

// Tells of every change of the gains (a batch of channel commands as one).
class Changes : public QObject {
    Q_OBJECT
signals:
    void gainsChanged();
};
Changes &changes();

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
