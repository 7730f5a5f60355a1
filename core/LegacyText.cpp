#include "core/LegacyText.h"

#include "core/AppError.h"

#include <QHash>

#include <algorithm>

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

// GB18030's two-byte characters: a lead byte, then a trail byte other than 0x7F.
constexpr uchar FirstLead = 0x81;
constexpr uchar LastLead = 0xFE;
constexpr uchar FirstTrail = 0x40;
constexpr uchar LastTrail = 0xFE;
constexpr uchar NoTrail = 0x7F;
constexpr int Trails = LastTrail - FirstTrail;
constexpr int Pairs = (LastLead - FirstLead + 1) * Trails;

int pairIndex(uchar lead, uchar trail)
{
    return (lead - FirstLead) * Trails + trail - FirstTrail - (trail > NoTrail ? 1 : 0);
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
    if (m_codec == defaultCodePage())
        readPairTable();
}

// Every two-byte character decoded at once, in index order: each is one UTF-16 unit,
// or the table is not used.
void LegacyText::readPairTable()
{
    QByteArray all;
    all.reserve(2 * Pairs);
    for (int lead = FirstLead; lead <= LastLead; ++lead) {
        for (int trail = FirstTrail; trail <= LastTrail; ++trail) {
            if (trail != NoTrail)
                all.append(char(lead)).append(char(trail));
        }
    }
    QString text;
    if (!decodes(all, text) || text.size() != Pairs)
        return;
    m_pairs.assign(text.utf16(), text.utf16() + text.size());
    const bool single = std::none_of(m_pairs.cbegin(), m_pairs.cend(),
                                     [](char16_t unit) { return QChar::isSurrogate(unit); });
    if (!single)
        m_pairs.clear();
}

bool LegacyText::decodesByTable(QByteArrayView bytes, QString &text) const
{
    if (m_pairs.empty())
        return false;
    text = QString(bytes.size(), Qt::Uninitialized);
    char16_t *out = reinterpret_cast<char16_t *>(text.data());
    char16_t *const start = out;
    for (qsizetype at = 0; at < bytes.size(); ++at) {
        const auto byte = uchar(bytes[at]);
        if (byte < 0x80) {
            *out++ = byte;
            continue;
        }
        if (byte < FirstLead || byte > LastLead || at + 1 == bytes.size())
            return false;
        const auto trail = uchar(bytes[++at]);
        if (trail < FirstTrail || trail > LastTrail || trail == NoTrail)
            return false; // a four-byte character, or no text
        *out++ = m_pairs[size_t(pairIndex(byte, trail))];
    }
    text.truncate(out - start);
    return true;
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
    if (decodesByTable(field, decoded.text) || decodes(field, decoded.text))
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
