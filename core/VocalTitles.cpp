/*
 * Searches track titles for words that mark an accompaniment or a vocal, and turns the result into
 * a track index and then into the library's value. Accompaniment words are tried first; vocal
 * words decide only between exactly two titles.
 */
#include "core/VocalTitles.h"

namespace {
bool saysAccompaniment(const QString &title)
{
    for (const char *word : {"伴唱", "伴奏", "instrumental", "karaoke", "off vocal", "off-vocal"})
        if (title.contains(QString::fromUtf8(word), Qt::CaseInsensitive))
            return true;
    return false;
}

bool saysVocal(const QString &title)
{
    // "Off vocal" contains "vocal", so accompaniment titles are ruled out first.
    return !saysAccompaniment(title)
           && (title.contains(QStringLiteral("原唱")) || title.contains(QStringLiteral("vocal"), Qt::CaseInsensitive));
}
} // namespace

int accompanimentTrack(const QStringList &titles)
{
    int found = -1;
    for (int track = 0; track < titles.size(); ++track) {
        if (!saysAccompaniment(titles[track]))
            continue;
        if (found >= 0)
            return -1; // two of them: the titles do not tell which
        found = track;
    }
    if (found >= 0)
        return found;
    // Exactly one of the two must name a vocal: "原唱" and "Track 2" give 1.
    if (titles.size() == 2 && saysVocal(titles[0]) != saysVocal(titles[1]))
        return saysVocal(titles[0]) ? 1 : 0;
    return -1;
}

SongSound::Accompaniment accompanimentNamedBy(const QStringList &titles)
{
    switch (accompanimentTrack(titles)) {
    case 0:
        return SongSound::Accompaniment::First;
    case 1:
        return SongSound::Accompaniment::Second;
    // Takes -1 and also a third or later track, which the library's value cannot express.
    default:
        return SongSound::Accompaniment::Unknown;
    }
}
