#pragma once

#include "core/SongSound.h"

#include <QByteArray>
#include <QString>

#include <atomic>
#include <optional>

class QTextStream;

// Songs analysed in a process of their own, one at a time at the lowest priority: the
// player's engine shares locks of the decoding libraries between all its decoders, and
// a decoder that waits for an idle moment while it holds one would hold up the playing
// song's. The child is the program itself (`vanto --analyse-sound -`), which stays for
// song after song: it reads one path a line and answers one line of JSON for each
// (`vanto --analyse-sound FILE` analyses one; `--when-idle` at the lowest priority).
namespace SoundProcess {

// The player's background job asks for the lowest priority; a person at the command
// line, and a test of what the job does, for an answer now.
enum class Priority { WhenIdle, Normal };

// The child's side: analyses `file` ("-": every path read from `in`, until it ends) and
// writes what it found to `out`; 0, or for one file 1 with the reason on `err`.
int analyseForParent(const QString &file, Priority priority, QTextStream &in, QTextStream &out, QTextStream &err);

// The parent's side: `program`'s child of the calling thread analyses `file` (the child
// is started on first use, and again after it ended). `analysed`
// stays false when `canceled` stopped it (the child is ended); throws AppError with the
// child's reason.
SongSound analyse(const QString &program, const QString &file, const std::atomic<bool> &canceled,
                  Priority priority);

// The calling thread's child ends (before the thread does).
void endChild();

QByteArray toJson(const SongSound &sound);
std::optional<SongSound> fromJson(const QByteArray &json);

} // namespace SoundProcess
