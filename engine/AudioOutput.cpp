/*
 * Keeps one volume word and one channel switch for the whole process and combines them into gains
 * on request. Setters store first and signal afterwards, so a listener that calls gains() from the
 * signal reads the new values.
 */
#include "engine/AudioOutput.h"

#include "core/VolumeWord.h"

namespace {
struct OutputState {
    quint32 word = 0xFFFFFFFFu; // full volume until a slider says otherwise
    ChannelSwitch channels;
    // Not reset once set: storing even the default values counts as a choice, and gains() then
    // returns numbers.
    bool changed = false;
};

OutputState &state()
{
    static OutputState current;
    return current;
}

void announceChange()
{
    state().changed = true;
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

void setLeftLevel(int level)
{
    setVolumeWord(VolumeWord::withLeft(volumeWord(), level));
}

void setRightLevel(int level)
{
    setVolumeWord(VolumeWord::withRight(volumeWord(), level));
}

void setBothLevels(int level)
{
    setVolumeWord(VolumeWord::bothChannels(level));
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

void setChannelChoice(ChannelChoice choice)
{
    setChannels(channelSwitchOf(choice));
}

std::optional<Gains> gains()
{
    const OutputState &now = state();
    if (!now.changed)
        return std::nullopt;
    // A channel switched off gets 0.0 while its level stays in the word, so switching it on again
    // brings its volume back.
    return Gains{now.channels.left ? VolumeWord::leftGain(now.word) : 0.0,
                 now.channels.right ? VolumeWord::rightGain(now.word) : 0.0};
}

Changes &changes()
{
    static Changes notifier;
    return notifier;
}

} // namespace AudioOutput
