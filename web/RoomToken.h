#pragma once

#include <QString>

// The secret part of the room's address (/r/TOKEN/): 128 random bits, written as 32
// hexadecimal digits, kept in vanto/room-token of the XDG config directory (readable by
// this user alone) so a phone's page outlives a restart, and replaced by 换码 when a new
// party takes the room.
class RoomToken {
public:
    // The kept token, made and kept first when there is none (or it is not one).
    static RoomToken load();
    // A new token, kept in place of the old; throws AppError when it cannot be kept.
    static RoomToken renew();

    const QString &text() const { return m_text; }
    // Whether `candidate` is this token, compared in a time that does not tell how much of
    // it was right.
    bool matches(QStringView candidate) const;

    static QString file();

private:
    explicit RoomToken(QString text) : m_text(std::move(text)) {}
    static QString made();
    static void keep(const QString &token);

    QString m_text;
};
