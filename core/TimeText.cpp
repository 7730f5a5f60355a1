#include "core/TimeText.h"

namespace {
constexpr int unitsPerSecond = 30;

// Two digits at least; a negative value keeps its sign ("-01").
QString twoDigits(int value)
{
    const QString digits = QString::number(qAbs(value)).rightJustified(2, QLatin1Char('0'));
    return value < 0 ? QLatin1Char('-') + digits : digits;
}

QString minutesAndSeconds(int units)
{
    const int seconds = units / unitsPerSecond; // truncates toward zero
    return twoDigits(seconds / 60) + QLatin1Char(':') + twoDigits(seconds % 60);
}
} // namespace

QString showTimesText(int lengthUnits, int positionUnits)
{
    return QStringLiteral(" 歌曲时间 ") + minutesAndSeconds(lengthUnits)
           + QStringLiteral("  播放时间 ") + minutesAndSeconds(positionUnits);
}
