#pragma once

#include "core/SongSound.h"

#include <QString>

#include <atomic>

// What a song file's sound says, measured by decoding it whole: the loudness of each
// rendition (each of its first two audio tracks; of a stereo track, each side as it is
// played and both together), and which rendition carries the vocal, from the track
// titles where they tell, else by ear (the voice band of each rendition, and on a stereo
// track of the difference of its sides). `analysed` stays false when `canceled` stopped it.
// Throws AppError for a file whose sound cannot be read.
SongSound analyseSong(const QString &file, const std::atomic<bool> &canceled);
