#include "desktop/RoomSettings.h"


#include <QSettings>
#include <QStandardPaths>

#include <cstdio>

namespace {

void complain(const QString &key, const QString &value)
{
    std::fprintf(stderr, "%s\n",
                 qPrintable(QStringLiteral("%1：[sound] %2=%3 无效，使用默认值").arg(RoomSettings::file(), key, value)));
}

} // namespace

QString RoomSettings::file()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/vanto/room.ini");
}

RoomSettings RoomSettings::load()
{
    RoomSettings room;
    QSettings ini(file(), QSettings::IniFormat);
    ini.beginGroup(QStringLiteral("sound"));
    if (ini.contains(QStringLiteral("start"))) {
        const QString start = ini.value(QStringLiteral("start")).toString().trimmed();
        if (start == QStringLiteral("原唱"))
            room.startInAccompaniment = false;
        else if (start != QStringLiteral("伴唱"))
            complain(QStringLiteral("start"), start);
    }
    if (ini.contains(QStringLiteral("equal_loudness"))) {
        const QString on = ini.value(QStringLiteral("equal_loudness")).toString().trimmed().toLower();
        if (on == QLatin1String("false") || on == QLatin1String("no") || on == QLatin1String("0"))
            room.equalLoudness = false;
        else if (on != QLatin1String("true") && on != QLatin1String("yes") && on != QLatin1String("1"))
            complain(QStringLiteral("equal_loudness"), on);
    }
    if (ini.contains(QStringLiteral("loudness_target"))) {
        const QString text = ini.value(QStringLiteral("loudness_target")).toString().trimmed();
        bool ok = false;
        const double target = text.toDouble(&ok);
        if (ok && target >= -40 && target <= -5)
            room.loudnessTargetLufs = target;
        else
            complain(QStringLiteral("loudness_target"), text);
    }
    return room;
}
