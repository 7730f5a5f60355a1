/*
 * Pushes the output gains into a device, now and on each change signal.
 */
#include "engine/DeviceGains.h"

#include "engine/AudioOutput.h"
#include "engine/MediaDevice.h"

void followOutputGains(MediaDevice &device)
{
    const auto push = [&device] {
        if (const std::optional<AudioOutput::Gains> gains = AudioOutput::gains())
            device.setChannelGains(gains->left, gains->right);
    };
    push();
    // The device is the context object: its destruction drops the connection, and the captured
    // reference with it.
    QObject::connect(&AudioOutput::changes(), &AudioOutput::Changes::gainsChanged, &device, push);
}
