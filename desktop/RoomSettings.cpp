/*
 * Reads the room's settings from an INI file and writes parts of them back. Loading starts from
 * the defaults of RoomSettings and replaces a value when its key holds something usable; a bad
 * value is reported on stderr and does not stop the rest. Saving is split in two, media roots and
 * the choices for screen and web, and each part leaves the other keys of the file alone. Both
 * throw AppError when the file cannot be written.
 */
#include "desktop/RoomSettings.h"

#include "core/AppError.h"

#include <QSettings>
#include <QStandardPaths>

#include <cstdio>

namespace {

void complain(const QString &group, const QString &key, const QString &value)
{
    // All three-part texts go into one arg call, so a "%1" inside a value is not replaced in turn;
    // printing through "%s" likewise keeps percent signs in it harmless.
    std::fprintf(stderr, "%s\n",
                 qPrintable(QStringLiteral("%1：[%2] %3=%4 无效，使用默认值").arg(RoomSettings::file(), group, key, value)));
}

// A yes or no of the group `ini` is in; `flag` keeps its default when the key is
// missing or makes no sense.
void readFlag(const QSettings &ini, const QString &key, bool &flag)
{
    if (!ini.contains(key))
        return;
    // Trimmed and lowercased first, so " Yes " counts as yes; a complaint shows the text in this
    // form.
    const QString on = ini.value(key).toString().trimmed().toLower();
    if (on == QLatin1String("false") || on == QLatin1String("no") || on == QLatin1String("0"))
        flag = false;
    else if (on == QLatin1String("true") || on == QLatin1String("yes") || on == QLatin1String("1"))
        flag = true;
    else
        complain(ini.group(), key, on);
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
        // 伴唱 is valid too but changes nothing, as the default stands; any other text is reported.
        if (start == QStringLiteral("原唱"))
            room.startInAccompaniment = false;
        else if (start != QStringLiteral("伴唱"))
            complain(ini.group(), QStringLiteral("start"), start);
    }
    readFlag(ini, QStringLiteral("equal_loudness"), room.equalLoudness);
    if (ini.contains(QStringLiteral("loudness_target"))) {
        const QString text = ini.value(QStringLiteral("loudness_target")).toString().trimmed();
        bool ok = false;
        const double target = text.toDouble(&ok);
        // Both ends are allowed: -40 and -5 pass, -3 is reported and the default stays. Text that
        // is not a number fails through ok.
        if (ok && target >= -40 && target <= -5)
            room.loudnessTargetLufs = target;
        else
            complain(ini.group(), QStringLiteral("loudness_target"), text);
    }
    ini.endGroup();
    ini.beginGroup(QStringLiteral("screen"));
    readFlag(ini, QStringLiteral("tv_window"), room.tvWindow);
    // Read without a check for the key: if it is missing, the result is an empty string, not a
    // default. The web address and url below work the same way.
    room.tvScreen = ini.value(QStringLiteral("tv")).toString().trimmed();
    readFlag(ini, QStringLiteral("preview"), room.tvPreview);
    ini.endGroup();
    ini.beginGroup(QStringLiteral("web"));
    readFlag(ini, QStringLiteral("enabled"), room.webEnabled);
    if (ini.contains(QStringLiteral("port"))) {
        const QString text = ini.value(QStringLiteral("port")).toString().trimmed();
        bool ok = false;
        const uint port = text.toUInt(&ok);
        // "-1" already fails the conversion and 70000 fails the limit, so the cast to 16 bits
        // cannot cut anything off. 0 is accepted.
        if (ok && port <= 65535)
            room.webPort = quint16(port);
        else
            complain(ini.group(), QStringLiteral("port"), text);
    }
    room.webAddress = ini.value(QStringLiteral("address")).toString().trimmed();
    room.webUrl = ini.value(QStringLiteral("url")).toString().trimmed();
    ini.endGroup();
    ini.beginGroup(QStringLiteral("media"));
    // Here the keys are data, not fixed names: each one names a root and its value is the mount.
    // An entry that add turns down is reported and skipped.
    for (const QString &name : ini.childKeys()) {
        const QString mount = ini.value(name).toString();
        if (!room.mediaRoots.add(name, mount))
            complain(ini.group(), name, mount);
    }
    ini.endGroup();
    return room;
}

void RoomSettings::saveMediaRoots() const
{
    QSettings ini(file(), QSettings::IniFormat);
    // Writing alone would leave the old entries in place, so a root removed from the list would
    // come back at the next load.
    ini.remove(QStringLiteral("media"));
    ini.beginGroup(QStringLiteral("media"));
    for (const MediaRoots::Root &root : mediaRoots.roots())
        ini.setValue(root.name, root.mount);
    ini.endGroup();
    // Forces the write now, so status can tell whether it worked; left to the destructor, a
    // failure would go unnoticed.
    ini.sync();
    if (ini.status() != QSettings::NoError)
        throw AppError(QStringLiteral("无法保存媒体根目录到 %1").arg(file()));
}

void RoomSettings::saveChoices() const
{
    QSettings ini(file(), QSettings::IniFormat);
    // Sets single keys without clearing the groups, so the web address and url, which are not
    // written here, stay in the file.
    ini.beginGroup(QStringLiteral("screen"));
    ini.setValue(QStringLiteral("tv_window"), tvWindow);
    ini.setValue(QStringLiteral("tv"), tvScreen);
    ini.setValue(QStringLiteral("preview"), tvPreview);
    ini.endGroup();
    ini.beginGroup(QStringLiteral("web"));
    ini.setValue(QStringLiteral("enabled"), webEnabled);
    ini.setValue(QStringLiteral("port"), webPort);
    ini.endGroup();
    ini.sync();
    if (ini.status() != QSettings::NoError)
        throw AppError(QStringLiteral("无法保存房间设置到 %1").arg(file()));
}
