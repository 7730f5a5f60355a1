#pragma once

#include <QList>
#include <QString>

#include <optional>

// Which screen is the room's TV: the one the room chose by name when it is there, else
// the last screen that is not the primary one (the desk's). None while there is one
// screen, since that one is the operator's.
struct ScreenName {
    QString name;
    bool primary = false;
};

std::optional<qsizetype> tvScreenOf(const QList<ScreenName> &screens, const QString &chosen);
