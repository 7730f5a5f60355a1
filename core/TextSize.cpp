#include "core/TextSize.h"

#include <QStringEncoder>

namespace TextSize {

namespace {
// One converter a thread: creating one per call costs more than the conversion itself,
// and a converter is not safe to use from two threads at once (the import job and the
// window both measure texts).
QStringEncoder &gb18030()
{
    static thread_local QStringEncoder encoder("GB18030", QStringConverter::Flag::Stateless);
    return encoder;
}

// The CJK Unified Ideographs of Unicode 1.1, every one of them in GBK: 2 bytes each.
constexpr char16_t FirstGbkIdeograph = 0x4E00;
constexpr char16_t LastGbkIdeograph = 0x9FA5;

// The size of text that is ASCII and those ideographs only (most names and paths),
// without the converter; -1 for any other text.
qsizetype plainSize(QStringView text)
{
    qsizetype bytes = 0;
    for (QChar c : text) {
        if (c.unicode() < 0x80)
            bytes += 1;
        else if (c.unicode() >= FirstGbkIdeograph && c.unicode() <= LastGbkIdeograph)
            bytes += 2;
        else
            return -1;
    }
    return bytes;
}

qsizetype characterLength(const QString &text, qsizetype at)
{
    const bool pair = at + 1 < text.size() && text.at(at).isHighSurrogate()
                      && text.at(at + 1).isLowSurrogate();
    return pair ? 2 : 1;
}

qsizetype encodedSize(QStringView text)
{
    if (const qsizetype plain = plainSize(text); plain >= 0)
        return plain;
    QStringEncoder &encoder = gb18030();
    if (encoder.isValid())
        return QByteArray(encoder.encode(text)).size();
    // Without the codec: the GB18030 sizes by range (ASCII 1, BMP 2, a pair 4).
    qsizetype bytes = 0;
    for (qsizetype at = 0; at < text.size(); ++at) {
        const QChar c = text[at];
        bytes += c.unicode() < 0x80 ? 1 : 2; // each half of a pair: 2, so a pair 4
    }
    return bytes;
}
} // namespace

qsizetype gbBytes(const QString &text)
{
    return encodedSize(text);
}

QString cutToBytes(const QString &text, qsizetype maxBytes)
{
    if (gbBytes(text) <= maxBytes)
        return text;
    qsizetype bytes = 0;
    qsizetype at = 0;
    while (at < text.size()) {
        const qsizetype length = characterLength(text, at);
        const qsizetype size = encodedSize(QStringView(text).mid(at, length));
        if (bytes + size > maxBytes)
            break;
        bytes += size;
        at += length;
    }
    return text.left(at);
}

} // namespace TextSize
