/*
 * Gives a device the gains chosen so far, then the new ones at each gainsChanged.
 */
#include "platform/DeviceGains.h"

#include "platform/AudioOutput.h"
#include "platform/MediaDevice.h"

void followOutputGains(MediaDevice &device)
{
    const auto push = [&device] {
        if (const std::optional<AudioOutput::Gains> gains = AudioOutput::gains())
            device.setChannelGains(gains->left, gains->right);
    };
    push();
    // With the device as context, its destruction ends the connection and the captured reference
    // is not used again.
    QObject::connect(&AudioOutput::changes(), &AudioOutput::Changes::gainsChanged, &device, push);
}
