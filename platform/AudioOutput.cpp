/*
 * Keeps one volume word and one channel switch for the whole process and turns them into a gain
 * per channel. Both setters store their value and go through announceChange, which emits
 * gainsChanged at once or, while a Batch is open, leaves it to the last Batch to end.
 */
#include "platform/AudioOutput.h"

#include "core/VolumeWord.h"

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

void announceChange()
{
    state().changed = true;
    if (state().openBatches > 0) {
        state().pending = true;
        return;
    }
    emit AudioOutput::changes().gainsChanged();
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
    announceChange();
}

ChannelSwitch channels()
{
    return state().channels;
}

void setChannels(ChannelSwitch channels)
{
    state().channels = channels;
    announceChange();
}

std::optional<Gains> gains()
{
    const OutputState &now = state();
    // Stays unset until a setter has run, even one that stored the value already there.
    if (!now.changed)
        return std::nullopt;
    // A channel that is off gets 0.0 whatever the word says; the word itself is kept, so switching
    // back on restores the volume.
    return Gains{now.channels.left ? VolumeWord::leftGain(now.word) : 0.0,
                 now.channels.right ? VolumeWord::rightGain(now.word) : 0.0};
}

Changes &changes()
{
    static Changes notifier;
    return notifier;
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
    // With two batches open, the first to end takes the count from 2 to 1 and stays quiet. At 0,
    // announceChange emits instead of setting pending again.
    if (--state().openBatches == 0 && state().pending) {
        state().pending = false;
        announceChange();
    }
}
} // namespace MciCommands
