#include "core/LyricsText.h"

#include <QStringDecoder>

namespace LyricsText {

bool isUtf8(const QByteArray &bytes)
{
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // Decoded for real: decode() alone only promises a text.
    const QString text = utf8.decode(bytes);
    return !utf8.hasError();
}

QByteArray asUtf8(const QByteArray &bytes)
{
    if (isUtf8(bytes))
        return bytes;
    QStringDecoder gb18030("GB18030", QStringDecoder::Flag::Stateless);
    return QString(gb18030.decode(bytes)).toUtf8();
}

} // namespace LyricsText
