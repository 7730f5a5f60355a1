#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

// What a later copy of the program asks the first one over the single-instance socket:
// to come to the front, to open files (absolute paths, the first to play), or to tell
// the room's address for phones ("request-url", answered on the same connection). On the
// wire: a 32-bit big-endian count of strings, then each string as a 32-bit big-endian
// byte length and that many bytes of UTF-8; the verb comes first ("restore" or "open"),
// then, when the later copy was started with one, "activation-token=" and the desktop's
// token for raising a window (Wayland's xdg-activation), then the files.
struct InstanceRequest {
    enum class Verb { Restore, Open, RequestUrl };
    Verb verb = Verb::Restore;
    QStringList files;
    // Printable ASCII without spaces, at most MaxTokenLength; empty for none.
    QString activationToken;

    QByteArray encoded() const;
    // The request `bytes` hold, when they hold exactly one well-formed request; nothing
    // for anything else (unknown verbs, relative paths, bad UTF-8, lengths that lie, too
    // much). A message that is not complete yet also gives nothing: see isComplete().
    static std::optional<InstanceRequest> decode(const QByteArray &bytes);
    // Whether `bytes` hold as many bytes as their counts announce (or more), so waiting
    // for more is pointless; also true for bytes that can never become a request.
    static bool isComplete(const QByteArray &bytes);

    // Nothing larger is read: a request of the first copy's own making is far smaller.
    static constexpr qsizetype MaxBytes = 1 << 20;
    static constexpr quint32 MaxStrings = 10000;
    static constexpr qsizetype MaxTokenLength = 1024;
};
