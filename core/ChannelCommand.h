#pragma once

#include <QString>

#include <optional>

// Which output channels are switched on.
struct ChannelSwitch {
    bool left = true;
    bool right = true;
};

// The channel command texts: "set all audio <all|left|right> <on|off>" (letter case and
// runs of blanks do not matter). Returns the switch after the command, or nothing for
// a text that is no such command.
std::optional<ChannelSwitch> applyChannelCommand(ChannelSwitch current, const QString &command);
