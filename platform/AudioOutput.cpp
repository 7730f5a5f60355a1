#include "platform/AudioOutput.h"

#include "core/VolumeWord.h"
#include "platform/MediaDevice.h"

namespace {
struct OutputState {
    quint32 word = 0xFFFFFFFFu; // full volume until a slider says otherwise
    ChannelSwitch channels;
    bool changed = false;
    int openBatches = 0;
    bool pending = false;
};

OutputState &state()
{
    static OutputState current;
    return current;
}

void applyGains(MediaDevice &device)
{
    const OutputState &now = state();
    const double left = now.channels.left ? VolumeWord::leftGain(now.word) : 0.0;
    const double right = now.channels.right ? VolumeWord::rightGain(now.word) : 0.0;
    device.setChannelGains(left, right);
}

void applyToDevices()
{
    state().changed = true;
    if (state().openBatches > 0) {
        state().pending = true;
        return;
    }
    for (MediaDevice *device : MediaDevice::instances())
        applyGains(*device);
}
} // namespace

namespace AudioOutput {

quint32 volumeWord()
{
    return state().word;
}

void setVolumeWord(quint32 word)
{
    state().word = word;
    applyToDevices();
}

ChannelSwitch channels()
{
    return state().channels;
}

void setChannels(ChannelSwitch channels)
{
    state().channels = channels;
    applyToDevices();
}

void applyTo(MediaDevice &device)
{
    if (state().changed)
        applyGains(device);
}

} // namespace AudioOutput

namespace MciCommands {
void send(const QString &command)
{
    if (const auto channels = applyChannelCommand(AudioOutput::channels(), command))
        AudioOutput::setChannels(*channels);
}

Batch::Batch()
{
    ++state().openBatches;
}

Batch::~Batch()
{
    if (--state().openBatches == 0 && state().pending) {
        state().pending = false;
        applyToDevices();
    }
}
} // namespace MciCommands
