#pragma once

#include "core/SongSound.h"
#include "desktop/RoomSettings.h"

#include <QString>
#include <QStringList>

#include <optional>

class Library;

// What is known of the open file's sound: the library's findings and the operator's
// choice, with the file's track titles where they name its accompaniment. Read once a
// file opens; a library that cannot be read leaves nothing known, and the song plays as
// it comes.
class KnownSound {
public:
    void read(Library &library, const QString &file, const QStringList &trackTitles);
    void forget() { *this = KnownSound(); }

    // The rendition the file starts in; nothing when nothing tells.
    std::optional<Rendition> start(const RoomSettings &room) const;
    // Whether `heard` is the accompaniment; nothing when that is not known.
    std::optional<bool> isAccompaniment(Rendition heard) const;
    // Measured by the analysis (also when nothing in it could be measured).
    bool analysed() const { return m_sound && m_sound->analysed; }
    // The gain that brings `heard` to the room's loudness (0 in a room without equal
    // loudness); nothing when its loudness is not known.
    std::optional<double> gainDb(Rendition heard, const RoomSettings &room) const;
    // The operator chose `chosen` on the file: kept for it, and from now on in force.
    void choose(Library &library, const QString &file, Rendition chosen);

private:
    std::optional<SongSound> m_sound;
    SongSound::Accompaniment m_accompaniment = SongSound::Accompaniment::Unknown;
};
