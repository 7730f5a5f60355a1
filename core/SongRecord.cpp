/*
 * Holds the field table of song records and the text rules built on it. Field names and sizes come
 * from one table indexed by SongRecord::Field. Display names are put together from item number and
 * file name, and taken apart again by namePartsOf, on which songLine relies for the title a room
 * sees.
 */
#include "core/SongRecord.h"

#include "core/PathRules.h"
#include "core/TextSize.h"

#include <algorithm>

namespace SongRules {

namespace {
struct FieldDefinition {
    const char *name;
    qsizetype size;
};

// Indexed by the enum value, so the rows must stay in the order of SongRecord::Field; a swapped
// pair would give fields each other's name and size.
constexpr std::array<FieldDefinition, SongRecord::FieldCount> fields{{
    {"itemno", 10},
    {"name", 40},
    {"language", 4},
    {"sing", 20},
    {"special", 40},
    {"path", Unlimited},
}};
} // namespace

QString fieldName(SongRecord::Field field)
{
    return QString::fromLatin1(fields[field].name);
}

std::optional<SongRecord::Field> fieldOf(const QString &name)
{
    // The length first: the playlist load asks this twice for every record.
    for (int field = 0; field < SongRecord::FieldCount; ++field) {
        const QLatin1String candidate(fields[field].name);
        if (name.size() == candidate.size() && name.compare(candidate, Qt::CaseInsensitive) == 0)
            return SongRecord::Field(field);
    }
    return std::nullopt;
}

qsizetype fieldSize(SongRecord::Field field)
{
    return fields[field].size;
}

QString fitted(SongRecord::Field field, const QString &value)
{
    const qsizetype size = fieldSize(field);
    return size == Unlimited ? value : TextSize::cutToBytes(value, size);
}

QString itemNumberText(int number)
{
    return QStringLiteral("%1").arg(number, 5, 10, QLatin1Char('0'));
}

QString displayName(const QString &itemNumber, const QString &path)
{
    // The cut applies to the joined text, so a long file name loses its end, extension included,
    // while the number in front stays.
    return fitted(SongRecord::Name,
                  itemNumber + QLatin1Char('-') + PathRules::fileNamePart(path));
}

// The parts are views into `name` and hold no text of their own, so the caller must keep that text
// alive while using them.
NameParts namePartsOf(QStringView name)
{
    const auto isDigit = [](QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); };
    const auto isAlnum = [&](QChar c) { return c.unicode() < 0x80 && (isDigit(c) || c.isLetter()); };
    NameParts parts{{}, name};
    const qsizetype dash = name.indexOf(QLatin1Char('-'));
    // Without a dash indexOf gives -1, which max turns into an empty number.
    const QStringView number = name.left(std::max<qsizetype>(dash, 0));
    // "AC-DC.mp3" keeps its whole title because "AC" is not numeric. The empty check is needed
    // since all_of is true for an empty range.
    if (!number.isEmpty() && std::all_of(number.begin(), number.end(), isDigit))
        parts = {number, name.mid(dash + 1)};
    const qsizetype dot = parts.title.lastIndexOf(QLatin1Char('.'));
    const QStringView extension = parts.title.mid(dot + 1);
    // A dot at the very start is no extension, so ".mpg" stays as it is; "a.b.mpg" loses just the
    // last part and becomes "a.b".
    if (dot > 0 && extension.size() >= 2 && extension.size() <= 4
        && std::all_of(extension.begin(), extension.end(), isAlnum))
        parts.title = parts.title.left(dot);
    return parts;
}

QString itemNumberOf(const QString &displayName)
{
    const qsizetype dash = displayName.indexOf(QLatin1Char('-'));
    return dash < 0 ? QString() : displayName.left(dash);
}

QString savedLanguage(const QString &language)
{
    return language.isEmpty() ? QStringLiteral("其它") : language;
}

QString scannedLanguage()
{
    return QStringLiteral("未知");
}

QString orUnknown(const QString &text)
{
    return text.isEmpty() ? QStringLiteral("未知") : text;
}

QString knownSinger(const QString &singer)
{
    const QString who = singer.trimmed();
    return who == QStringLiteral("未知") ? QString() : who;
}

QString songLine(const QString &displayName, const QString &singer)
{
    const QString title = namePartsOf(displayName).title.trimmed().toString();
    const QString who = knownSinger(singer);
    // Both values go into one arg call, so a "%2" within the title is not replaced by the singer.
    return who.isEmpty() ? title : QStringLiteral("%1 — %2").arg(title, who);
}

} // namespace SongRules
