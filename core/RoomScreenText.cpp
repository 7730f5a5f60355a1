/*
 * Builds the texts shown around a song and decides when to announce the next one, with functions
 * that keep no state.
 */
#include "core/RoomScreenText.h"

#include "core/SongRecord.h"

namespace RoomScreenText {

QString bannerText(const QString &name, const QString &singer, const QString &requester)
{
    const QString line = SongRules::songLine(name, singer);
    const QString asker = requester.trimmed();
    return asker.isEmpty() ? line : QStringLiteral("%1\n%2 点歌").arg(line, asker);
}

QString nextUpText(const QString &songLine)
{
    return QStringLiteral("下一首：%1").arg(songLine);
}

bool nextUpDue(qint64 positionMs, qint64 lengthMs)
{
    // A length of 0 gives no announcement; for 200000 ms it starts at position 170000.
    return lengthMs > 0 && lengthMs - positionMs <= NextUpBeforeEndMs;
}

} // namespace RoomScreenText
