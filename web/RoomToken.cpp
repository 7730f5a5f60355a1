/*
 * Reads, creates and replaces the small file holding the room's token, and checks candidates
 * against it. Loading makes a fresh token when the file is missing or malformed and tolerates a
 * failed save, while renewing passes that failure to the caller.
 */
#include "web/RoomToken.h"

#include "core/AppError.h"

#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSaveFile>
#include <QStandardPaths>

#include <array>

namespace {
constexpr qsizetype Digits = 32;

bool isToken(const QString &text)
{
    return text.size() == Digits
        && std::all_of(text.begin(), text.end(), [](QChar c) { return c.isDigit() || (c >= u'a' && c <= u'f'); });
}
} // namespace

QString RoomToken::file()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/vanto/room-token");
}

QString RoomToken::made()
{
    // Four 32-bit words give 16 bytes, which toHex() turns into the 32 lowercase digits isToken()
    // accepts.
    std::array<quint32, 4> bits;
    QRandomGenerator::system()->fillRange(bits.data(), bits.size());
    return QByteArray(reinterpret_cast<const char *>(bits.data()), sizeof bits).toHex();
}

void RoomToken::keep(const QString &token)
{
    QDir().mkpath(QFileInfo(file()).absolutePath());
    QSaveFile out(file());
    // Permissions are narrowed before the token is written; until commit() succeeds, the previous
    // file stays in place.
    if (!out.open(QIODevice::WriteOnly) || !out.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)
        || out.write(token.toLatin1() + '\n') < 0 || !out.commit())
        throw AppError(QStringLiteral("无法保存点歌码到 %1").arg(file()));
}

RoomToken RoomToken::load()
{
    QFile in(file());
    if (in.open(QIODevice::ReadOnly)) {
        // trimmed() drops the newline keep() appends, which would otherwise fail the length check.
        const QString text = QString::fromLatin1(in.read(64)).trimmed();
        if (isToken(text))
            return RoomToken(text);
    }
    RoomToken token(made());
    try {
        keep(token.m_text);
    } catch (const AppError &) {
        // The room works tonight with it; a restart gives phones a new address.
    }
    return token;
}

RoomToken RoomToken::renew()
{
    RoomToken token(made());
    keep(token.m_text);
    return token;
}

bool RoomToken::matches(QStringView candidate) const
{
    if (candidate.size() != m_text.size())
        return false;
    char16_t differ = 0;
    // No early exit: a differing bit, once ORed in, stays set to the end.
    for (qsizetype i = 0; i < m_text.size(); ++i)
        differ |= candidate[i].unicode() ^ m_text[i].unicode();
    return differ == 0;
}
