/*
 * Merges the library's findings on one file, its track titles and the operator's choice into
 * answers for PlaybackSession. read() replaces both members when a file opens, the const queries
 * derive their answers from them, and choose() updates the library and then the copy held here. An
 * AppError from the library is logged and goes no further.
 */
#include "session/KnownSound.h"

#include "core/AppError.h"
#include "core/SoundRules.h"
#include "core/VocalTitles.h"
#include "library/Library.h"
#include "session/PlaybackSession.h"

void KnownSound::read(Library &library, const QString &file, const QStringList &trackTitles)
{
    // Cleared first, so a failed lookup leaves nothing of the previous song in force.
    forget();
    try {
        m_sound = library.sounds().soundOf(file);
    } catch (const AppError &error) {
        qCWarning(lcPlayback).noquote() << error.message();
    }
    // Held apart from m_sound, so titles can tell even when the library has no entry; a stored
    // NoVocal or Unsure is not overridden by them.
    m_accompaniment = m_sound ? m_sound->accompaniment : SongSound::Accompaniment::Unknown;
    // Titles that name the accompaniment tell before any analysis has.
    if (m_accompaniment == SongSound::Accompaniment::Unknown && trackTitles.size() >= 2)
        m_accompaniment = accompanimentNamedBy(trackTitles);
}

std::optional<Rendition> KnownSound::start(const RoomSettings &room) const
{
    SongSound sound = m_sound.value_or(SongSound());
    sound.accompaniment = m_accompaniment;
    return startRendition(sound, room.startInAccompaniment);
}

std::optional<bool> KnownSound::isAccompaniment(Rendition heard) const
{
    if (heard == Rendition::Whole)
        return std::nullopt;
    switch (m_accompaniment) {
    case SongSound::Accompaniment::First:
        // With First stored, hearing Second gives false, which singing() reports as Original.
        return heard == Rendition::First;
    case SongSound::Accompaniment::Second:
        return heard == Rendition::Second;
    case SongSound::Accompaniment::Unknown:
    case SongSound::Accompaniment::NoVocal:
    case SongSound::Accompaniment::Unsure:
        break;
    }
    return std::nullopt;
}

std::optional<double> KnownSound::gainDb(Rendition heard, const RoomSettings &room) const
{
    // 0 is a definite answer; on nothing, applyLoudness() falls back to the neighbours' gain.
    if (!room.equalLoudness)
        return 0;
    // Not measured yet, or nothing in it to measure (a file that could not be read).
    if (!analysed() || !m_sound->loudnessOf(heard).lufs)
        return std::nullopt;
    return loudnessGainDb(m_sound->loudnessOf(heard), room.loudnessTargetLufs);
}

void KnownSound::choose(Library &library, const QString &file, Rendition chosen)
{
    try {
        library.sounds().storeChoice(file, chosen);
    } catch (const AppError &error) {
        // The choice holds for this time.
        qCWarning(lcPlayback).noquote() << error.message();
    }
    if (!m_sound)
        m_sound = SongSound();
    m_sound->chosen = chosen;
}
