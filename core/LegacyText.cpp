#include "core/LegacyText.h"

#include "core/AppError.h"

#include <QHash>

namespace {

// Windows code pages by number, as the old programs named them, to the names the
// decoders know. 936 is decoded as GB18030, of which GBK is a part.
QString codecOfNumber(int number)
{
    static const QHash<int, QString> named{
        {936, QStringLiteral("GB18030")},     {54936, QStringLiteral("GB18030")},
        {950, QStringLiteral("Big5")},        {932, QStringLiteral("Shift_JIS")},
        {949, QStringLiteral("windows-949")}, {437, QStringLiteral("IBM437")},
        {850, QStringLiteral("IBM850")},      {866, QStringLiteral("IBM866")},
        {65001, QStringLiteral("UTF-8")},
    };
    if (const auto found = named.constFind(number); found != named.constEnd())
        return *found;
    if (number >= 1250 && number <= 1258)
        return QStringLiteral("windows-%1").arg(number);
    return QStringLiteral("cp%1").arg(number);
}

QString codecNameOf(const QString &codePage)
{
    QString given = codePage.trimmed();
    if (given.startsWith(QLatin1String("cp"), Qt::CaseInsensitive))
        given = given.mid(2);
    bool isNumber = false;
    const int number = given.toInt(&isNumber);
    return isNumber ? codecOfNumber(number) : codePage.trimmed();
}

} // namespace

QString LegacyText::defaultCodePage()
{
    return QStringLiteral("GB18030");
}

LegacyText::LegacyText(const QString &codePage)
    : m_codec(codecNameOf(codePage)), m_codecName(m_codec.toLatin1()),
      m_decoder(m_codecName.constData(), QStringConverter::Flag::Stateless)
{
    if (m_codec.isEmpty() || !m_decoder.isValid())
        throw AppError(QStringLiteral("不认识的代码页 %1（可用如 936、950、437、GB18030、Big5）").arg(codePage));
}

bool LegacyText::decodes(QByteArrayView bytes, QString &text)
{
    text = m_decoder.decode(bytes);
    if (!m_decoder.hasError())
        return true;
    // A decoder keeps its error through a reset: the next field gets a new one (rare:
    // only fields that hold no text in this code page).
    m_decoder = QStringDecoder(m_codecName.constData(), QStringConverter::Flag::Stateless);
    return false;
}

LegacyText::Decoded LegacyText::decodeField(QByteArrayView bytes)
{
    const qsizetype end = bytes.indexOf('\0');
    const QByteArrayView field = bytes.first(end < 0 ? bytes.size() : end);
    Decoded decoded;
    if (decodes(field, decoded.text))
        return decoded;
    // A character's start left alone at the end: GB18030's longest is 4 bytes.
    for (qsizetype dropped = 1; dropped <= 3 && dropped < field.size(); ++dropped) {
        QString shorter;
        if (decodes(field.first(field.size() - dropped), shorter)) {
            decoded = {shorter, true};
            return decoded;
        }
    }
    // Bytes that are no text in this code page anywhere: shown as the decoder reads them.
    decodes(field, decoded.text);
    return decoded;
}
