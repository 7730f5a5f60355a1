/*
 * Picks the index of the TV in the screen list, first by name, then by position.
 */
#include "core/TvScreen.h"

std::optional<qsizetype> tvScreenOf(const QList<ScreenName> &screens, const QString &chosen)
{
    if (screens.size() < 2)
        return std::nullopt;
    if (!chosen.isEmpty()) {
        for (qsizetype i = 0; i < screens.size(); ++i)
            if (screens[i].name == chosen && !screens[i].primary)
                return i;
    }
    // Also reached when the chosen name is gone or now belongs to the primary screen.
    for (qsizetype i = screens.size() - 1; i >= 0; --i)
        if (!screens[i].primary)
            return i;
    return std::nullopt;
}
