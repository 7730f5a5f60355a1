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
