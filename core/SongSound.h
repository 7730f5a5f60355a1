#pragma once

#include <QString>

#include <array>
#include <optional>

// One way a song file can be heard: its first or second audio track (a KTV file), its
// left or right side (a stereo file with the vocal on one side), or all of it.
enum class Rendition { First = 0, Second = 1, Whole = 2 };

// A rendition's loudness as the room hears it: integrated loudness (EBU R128) and true
// peak. No loudness when nothing in it was loud enough to count.
struct RenditionLoudness {
    // The true peak of silence.
    static constexpr double SilencePeakDb = -200;
    std::optional<double> lufs;
    double truePeakDb = SilencePeakDb;
};

// What the library knows of a song file's sound: which rendition is its accompaniment
// and how that was found, the operator's last choice on a two-track file, and each
// rendition's loudness. `analysed` once the background analysis went through the file;
// a failure is kept so it is recorded once and not retried at every start.
struct SongSound {
    enum class Accompaniment { Unknown, First, Second, NoVocal, Unsure };
    enum class FoundBy { Nothing, Titles, Ear };

    Accompaniment accompaniment = Accompaniment::Unknown;
    FoundBy foundBy = FoundBy::Nothing;
    std::optional<Rendition> chosen;
    std::array<RenditionLoudness, 3> loudness;
    bool analysed = false;
    QString failure;
    // The file as it was analysed, so a moved file is known again.
    qint64 size = -1;
    qint64 modifiedMs = -1;

    const RenditionLoudness &loudnessOf(Rendition r) const { return loudness[size_t(r)]; }
    RenditionLoudness &loudnessOf(Rendition r) { return loudness[size_t(r)]; }
};

// The stored words for the enums, so a library reads the same whoever wrote it.
QString storedWord(SongSound::Accompaniment accompaniment);
QString storedWord(SongSound::FoundBy foundBy);
QString storedWord(std::optional<Rendition> rendition);
SongSound::Accompaniment accompanimentOf(const QString &word);
SongSound::FoundBy foundByOf(const QString &word);
std::optional<Rendition> renditionOf(const QString &word);
