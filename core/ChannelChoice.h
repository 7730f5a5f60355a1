#pragma once

#include <optional>

// The 左/右/立/静 choice of which output channels play. The numbers are the ones a
// library stores for a song's file, and the action codes the main window's SetAudio
// takes for them, so libraries written before read the same.
enum class ChannelChoice { Left = 4, Right = 5, Both = 6, None = 7 };

// The choice a stored number stands for; nothing for any other number.
inline std::optional<ChannelChoice> channelChoiceOf(int stored)
{
    if (stored < int(ChannelChoice::Left) || stored > int(ChannelChoice::None))
        return std::nullopt;
    return ChannelChoice(stored);
}

// Which output channels are switched on.
struct ChannelSwitch {
    bool left = true;
    bool right = true;
};

inline ChannelSwitch channelSwitchOf(ChannelChoice choice)
{
    return {choice == ChannelChoice::Left || choice == ChannelChoice::Both,
            choice == ChannelChoice::Right || choice == ChannelChoice::Both};
}

inline ChannelChoice channelChoiceOf(ChannelSwitch on)
{
    if (on.left && on.right)
        return ChannelChoice::Both;
    if (on.left)
        return ChannelChoice::Left;
    return on.right ? ChannelChoice::Right : ChannelChoice::None;
}
