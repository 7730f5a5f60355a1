#pragma once

#include <QString>
#include <QStringView>

#include <array>
#include <optional>

// One song of the library: the six fields in table order.
struct SongRecord {
    enum Field { Itemno, Name, Language, Sing, Special, Path, FieldCount };

    std::array<QString, FieldCount> values;

    const QString &operator[](Field field) const { return values[field]; }
    QString &operator[](Field field) { return values[field]; }
    bool operator==(const SongRecord &other) const = default;
};

// The naming rules and field sizes of song records.
namespace SongRules {

inline constexpr qsizetype Unlimited = -1;

// Lower-case field name, as the table and the queries address it.
QString fieldName(SongRecord::Field field);

// Field of a name, matched without regard to case.
std::optional<SongRecord::Field> fieldOf(const QString &name);

// Size in GB18030 bytes; Unlimited for the path, which a cut would make name another file.
qsizetype fieldSize(SongRecord::Field field);

// `value` cut to the size of `field`.
QString fitted(SongRecord::Field field, const QString &value);

// Number formatted with at least five digits: 12 -> "00012".
QString itemNumberText(int number);

// Item number + "-" + the file-name part of the path, cut to the name field's size.
QString displayName(const QString &itemNumber, const QString &path);

// The text before the first "-" of a display name; empty when there is none.
QString itemNumberOf(const QString &displayName);

// A display name as a singer reads it: "00123-月亮代表我的心.mpg" -> "00123",
// "月亮代表我的心". Without a numeric prefix the number is empty; an extension is only
// dropped when it looks like one (2 to 4 letters or digits).
struct NameParts {
    QStringView number;
    QStringView title;
};
NameParts namePartsOf(QStringView displayName);

// A singer as a room reads it: trimmed, and empty when not known ("未知" counts as not
// known).
QString knownSinger(const QString &singer);

// "歌名 — 歌手" of a display name and its singer, as a room reads it; the title alone
// when the singer is not known.
QString songLine(const QString &displayName, const QString &singer);

// Language a save stores: "其它" when left empty.
QString savedLanguage(const QString &language);

// Language of a record found by the directory scan.
QString scannedLanguage();

// Singer or album a save stores: "未知" when left empty.
QString orUnknown(const QString &text);

} // namespace SongRules
