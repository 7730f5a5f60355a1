/*
 * Encodes and decodes the messages that one copy of the program sends another. Decoding has two
 * layers: parse() checks counts, lengths and UTF-8, and decode() then checks that the strings make
 * a known request. isComplete() uses the same parse(), so a reader can gather bytes until it
 * returns true and then call decode() once.
 */
#include "core/InstanceRequest.h"

#include <QStringDecoder>
#include <QtEndian>

#include <algorithm>

namespace {

const QString restoreVerb = QStringLiteral("restore");
const QString openVerb = QStringLiteral("open");
const QString requestUrlVerb = QStringLiteral("request-url");
const QString tokenKey = QStringLiteral("activation-token=");

bool isSoundToken(const QString &token)
{
    // The bounds leave out the space (0x20) and DEL (0x7f), so 0x21 to 0x7e pass.
    return !token.isEmpty() && token.size() <= InstanceRequest::MaxTokenLength
           && std::all_of(token.begin(), token.end(),
                          [](QChar c) { return c.unicode() > 0x20 && c.unicode() < 0x7f; });
}

void appendNumber(QByteArray &bytes, quint32 number)
{
    const quint32 big = qToBigEndian(number);
    bytes.append(reinterpret_cast<const char *>(&big), sizeof big);
}

// Reads a number at `at`; false when the bytes end first.
bool readNumber(const QByteArray &bytes, qsizetype &at, quint32 &number)
{
    // On failure neither `at` nor `number` is changed.
    if (bytes.size() - at < qsizetype(sizeof number))
        return false;
    number = qFromBigEndian<quint32>(bytes.constData() + at);
    at += sizeof number;
    return true;
}

struct Parsed {
    bool complete = false; // every announced byte is there
    bool sound = false;    // and they make strings of valid UTF-8, no more and no less
    QStringList strings;
};

// Returning with `complete` unset means more bytes may still help. Returning with `complete` set
// but `sound` unset means the bytes are beyond repair, so waiting would be pointless.
Parsed parse(const QByteArray &bytes)
{
    Parsed parsed;
    if (bytes.size() > InstanceRequest::MaxBytes) {
        parsed.complete = true;
        return parsed;
    }
    qsizetype at = 0;
    quint32 count = 0;
    if (!readNumber(bytes, at, count))
        return parsed;
    if (count == 0 || count > InstanceRequest::MaxStrings) {
        parsed.complete = true;
        return parsed;
    }
    for (quint32 i = 0; i < count; ++i) {
        quint32 length = 0;
        if (!readNumber(bytes, at, length))
            return parsed;
        // Without this test a huge announced length would look like a message still on its way,
        // and the reader would go on waiting for it.
        if (length > InstanceRequest::MaxBytes) {
            parsed.complete = true;
            return parsed;
        }
        if (bytes.size() - at < qsizetype(length))
            return parsed;
        // Stateless makes a character cut off at the string's end an error, instead of holding its
        // bytes back for a next call.
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        QString text = utf8(QByteArrayView(bytes.constData() + at, length));
        at += length;
        if (utf8.hasError() || text.contains(QChar(0))) {
            parsed.complete = true;
            return parsed;
        }
        parsed.strings.append(std::move(text));
    }
    parsed.complete = true;
    // Bytes left over after the last string make the message unsound, though it is complete.
    parsed.sound = at == bytes.size();
    return parsed;
}

} // namespace

QByteArray InstanceRequest::encoded() const
{
    // A plain restore takes 15 bytes: the count 1, the length 7, then the 7 letters, with 4 bytes
    // for each number.
    QStringList strings{verb == Verb::Open ? openVerb : verb == Verb::RequestUrl ? requestUrlVerb : restoreVerb};
    if (!activationToken.isEmpty())
        strings += tokenKey + activationToken;
    strings += files;
    QByteArray bytes;
    appendNumber(bytes, quint32(strings.size()));
    for (const QString &text : std::as_const(strings)) {
        // The length must be taken after the conversion, since it counts UTF-8 bytes and not
        // UTF-16 units.
        const QByteArray utf8 = text.toUtf8();
        appendNumber(bytes, quint32(utf8.size()));
        bytes += utf8;
    }
    return bytes;
}

std::optional<InstanceRequest> InstanceRequest::decode(const QByteArray &bytes)
{
    const Parsed parsed = parse(bytes);
    if (!parsed.sound)
        return std::nullopt;
    // A sound message holds at least one string, as parse() turns down a count of 0.
    const QString &verb = parsed.strings.first();
    QStringList files = parsed.strings.mid(1);
    QString token;
    // The token is looked for right after the verb and nowhere else. A file cannot be taken for
    // one, because accepted paths start with "/".
    if (!files.isEmpty() && files.first().startsWith(tokenKey)) {
        token = files.takeFirst().mid(tokenKey.size());
        if (!isSoundToken(token))
            return std::nullopt;
    }
    if (verb == restoreVerb && files.isEmpty())
        return InstanceRequest{Verb::Restore, {}, token};
    if (verb == requestUrlVerb && files.isEmpty() && token.isEmpty())
        return InstanceRequest{Verb::RequestUrl, {}, {}};
    // This is also true for an empty list, so opening tests separately that there are files.
    const bool absolute = std::all_of(files.begin(), files.end(),
                                      [](const QString &file) { return file.startsWith(QLatin1Char('/')); });
    if (verb == openVerb && !files.isEmpty() && absolute)
        return InstanceRequest{Verb::Open, files, token};
    return std::nullopt;
}

bool InstanceRequest::isComplete(const QByteArray &bytes)
{
    return parse(bytes).complete;
}
