/*
 * Turns the enums that describe a song's sound into fixed words and back. Each spelling stands
 * once in storedWord() and once in the matching reader, so a new or changed word has to go into
 * both or it won't survive the round trip. Words are compared exactly, case included, and one that
 * no reader knows becomes the value for nothing known instead of an error.
 */
#include "core/SongSound.h"

QString storedWord(SongSound::Accompaniment accompaniment)
{
    switch (accompaniment) {
    case SongSound::Accompaniment::First:
        return QStringLiteral("first");
    case SongSound::Accompaniment::Second:
        return QStringLiteral("second");
    case SongSound::Accompaniment::NoVocal:
        return QStringLiteral("none");
    case SongSound::Accompaniment::Unsure:
        return QStringLiteral("unsure");
    case SongSound::Accompaniment::Unknown:
        // Shares the empty word below, which accompanimentOf() reads back as Unknown because it
        // matches none of its words.
        break;
    }
    // Stored as it is: an empty word, never NULL.
    return QStringLiteral("");
}

QString storedWord(SongSound::FoundBy foundBy)
{
    switch (foundBy) {
    case SongSound::FoundBy::Titles:
        return QStringLiteral("titles");
    case SongSound::FoundBy::Ear:
        return QStringLiteral("ear");
    case SongSound::FoundBy::Nothing:
        break;
    }
    return QStringLiteral("");
}

QString storedWord(std::optional<Rendition> rendition)
{
    // No choice and Whole must stay apart: nullopt gives the empty word, Whole gives "whole", and
    // renditionOf() keeps them distinct.
    if (!rendition)
        return QStringLiteral("");
    switch (*rendition) {
    case Rendition::First:
        return QStringLiteral("first");
    case Rendition::Second:
        return QStringLiteral("second");
    case Rendition::Whole:
        break;
    }
    return QStringLiteral("whole");
}

SongSound::Accompaniment accompanimentOf(const QString &word)
{
    if (word == QLatin1String("first"))
        return SongSound::Accompaniment::First;
    if (word == QLatin1String("second"))
        return SongSound::Accompaniment::Second;
    // "none" is a finding, that there is no vocal; nothing found yet is the empty word.
    if (word == QLatin1String("none"))
        return SongSound::Accompaniment::NoVocal;
    if (word == QLatin1String("unsure"))
        return SongSound::Accompaniment::Unsure;
    return SongSound::Accompaniment::Unknown;
}

SongSound::FoundBy foundByOf(const QString &word)
{
    if (word == QLatin1String("titles"))
        return SongSound::FoundBy::Titles;
    if (word == QLatin1String("ear"))
        return SongSound::FoundBy::Ear;
    return SongSound::FoundBy::Nothing;
}

std::optional<Rendition> renditionOf(const QString &word)
{
    if (word == QLatin1String("first"))
        return Rendition::First;
    if (word == QLatin1String("second"))
        return Rendition::Second;
    if (word == QLatin1String("whole"))
        return Rendition::Whole;
    return std::nullopt;
}
