#include "core/RoomScreenText.h"

#include "core/SongRecord.h"

namespace RoomScreenText {

QString songLine(const QString &name, const QString &singer)
{
    // As a singer reads it: no item number, no file extension.
    const QString title = SongRules::namePartsOf(name).title.trimmed().toString();
    const QString who = singer.trimmed();
    return who.isEmpty() ? title : QStringLiteral("%1 — %2").arg(title, who);
}

QString bannerText(const QString &name, const QString &singer, const QString &requester)
{
    const QString line = songLine(name, singer);
    const QString asker = requester.trimmed();
    return asker.isEmpty() ? line : QStringLiteral("%1\n%2 点歌").arg(line, asker);
}

QString nextUpText(const QString &songLine)
{
    return QStringLiteral("下一首：%1").arg(songLine);
}

bool nextUpDue(qint64 positionMs, qint64 lengthMs)
{
    return lengthMs > 0 && lengthMs - positionMs <= NextUpBeforeEndMs;
}

} // namespace RoomScreenText
