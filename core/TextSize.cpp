#include "core/TextSize.h"

#include <QStringEncoder>

namespace TextSize {

static bool isAscii(const QString &text)
{
    for (QChar c : text)
        if (c.unicode() >= 0x80)
            return false;
    return true;
}

// Bytes of one character (one code unit, or a surrogate pair).
static qsizetype characterBytes(QStringView character)
{
    QStringEncoder encoder("GB18030");
    if (encoder.isValid())
        return QByteArray(encoder.encode(character)).size();
    // Without the codec: the GB18030 sizes by range.
    if (character.size() == 2)
        return 4;
    return character.front().unicode() < 0x80 ? 1 : 2;
}

static qsizetype characterLength(const QString &text, qsizetype at)
{
    const bool pair = at + 1 < text.size() && text.at(at).isHighSurrogate()
                      && text.at(at + 1).isLowSurrogate();
    return pair ? 2 : 1;
}

qsizetype gbBytes(const QString &text)
{
    if (isAscii(text))
        return text.size();
    QStringEncoder encoder("GB18030");
    if (encoder.isValid())
        return QByteArray(encoder.encode(text)).size();
    qsizetype bytes = 0;
    for (qsizetype at = 0; at < text.size();) {
        const qsizetype length = characterLength(text, at);
        bytes += characterBytes(QStringView(text).mid(at, length));
        at += length;
    }
    return bytes;
}

QString cutToBytes(const QString &text, qsizetype maxBytes)
{
    if (gbBytes(text) <= maxBytes)
        return text;
    qsizetype bytes = 0;
    qsizetype at = 0;
    while (at < text.size()) {
        const qsizetype length = characterLength(text, at);
        const qsizetype size = characterBytes(QStringView(text).mid(at, length));
        if (bytes + size > maxBytes)
            break;
        bytes += size;
        at += length;
    }
    return text.left(at);
}

} // namespace TextSize
