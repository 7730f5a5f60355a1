#pragma once

#include "core/SongSound.h"

#include <QStringList>

// What a KTV file's audio track titles say of its vocal: the track that is its
// accompaniment (伴唱, 伴奏, instrumental, karaoke, off vocal), or, of two, the one that is
// not its original vocal (原唱, vocal). -1 when the titles do not tell.
int accompanimentTrack(const QStringList &titles);

// The same as the library keeps it: the first or second track, or nothing known.
SongSound::Accompaniment accompanimentNamedBy(const QStringList &titles);
