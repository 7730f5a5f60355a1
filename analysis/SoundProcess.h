#pragma once

#include "core/SongSound.h"

#include <QByteArray>
#include <QString>

#include <atomic>
#include <optional>

class QTextStream;

// A song analysed in a process of its own, at the lowest priority on one core: the
// player's engine shares locks of the decoding libraries between all its decoders, and
// a decoder that waits for an idle moment while it holds one would hold up the playing
// song's. The child is the program itself (`vanto --analyse-sound FILE`); what it finds
// comes back as one line of JSON.
namespace SoundProcess {

// The child's side: analyses `file` and writes what it found to `out`; 0, or 1 with the
// reason on `err`.
int analyseForParent(const QString &file, QTextStream &out, QTextStream &err);

// The parent's side: `program` analyses `file`. `analysed` stays false when `canceled`
// stopped it (the child is ended); throws AppError with the child's reason.
SongSound analyse(const QString &program, const QString &file, const std::atomic<bool> &canceled);

QByteArray toJson(const SongSound &sound);
std::optional<SongSound> fromJson(const QByteArray &json);

} // namespace SoundProcess
