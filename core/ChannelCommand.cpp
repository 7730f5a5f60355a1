/*
 * Parses a command text and applies it to a copy of the caller's switch. The caller's own value
 * stays as it was, so nothing changes until it stores the result.
 */
#include "core/ChannelCommand.h"

#include <QStringList>

std::optional<ChannelSwitch> applyChannelCommand(ChannelSwitch current, const QString &command)
{
    // Simplifying first trims the ends and joins runs of blanks, so the split yields no empty
    // words.
    const QStringList words = command.simplified().toLower().split(QLatin1Char(' '));
    if (words.size() != 5 || words[0] != QLatin1String("set") || words[1] != QLatin1String("all")
        || words[2] != QLatin1String("audio"))
        return std::nullopt;
    const QString &channel = words[3];
    const QString &state = words[4];
    if (state != QLatin1String("on") && state != QLatin1String("off"))
        return std::nullopt;
    const bool on = state == QLatin1String("on");
    if (channel == QLatin1String("all")) {
        current.left = on;
        current.right = on;
    } else if (channel == QLatin1String("left")) {
        current.left = on;
    } else if (channel == QLatin1String("right")) {
        current.right = on;
    } else {
        return std::nullopt;
    }
    // The side not named keeps its state: with both on, "set all audio left off" gives left off,
    // right on.
    return current;
}
