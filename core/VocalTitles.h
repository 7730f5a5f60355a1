#pragma once

#include <QStringList>

// What a KTV file's audio track titles say of its vocal: the track that is its
// accompaniment (伴唱, 伴奏, instrumental, karaoke, off vocal), or, of two, the one that is
// not its original vocal (原唱, vocal). -1 when the titles do not tell.
int accompanimentTrack(const QStringList &titles);
