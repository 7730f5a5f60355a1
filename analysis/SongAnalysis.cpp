#include "analysis/SongAnalysis.h"

#include "core/AppError.h"
#include "core/LoudnessMeter.h"
#include "core/VocalTitles.h"
#include "core/VoiceBand.h"
#include "engine/SoundDecoder.h"

#include <QFileInfo>

#include <cmath>
#include <optional>
#include <vector>

namespace {

constexpr int Rate = SoundDecoder::SampleRate;

// A rendition's loudness from what its meter read.
RenditionLoudness loudnessOf(std::optional<double> lufs, double truePeakDbtp)
{
    // Silence reads minus infinity; kept and sent on as a number far below anything heard.
    return {lufs, std::isfinite(truePeakDbtp) ? truePeakDbtp : RenditionLoudness::SilencePeakDb};
}

RenditionLoudness loudnessOf(const LoudnessMeter &meter)
{
    return loudnessOf(meter.integratedLufs(), meter.truePeakDbtp());
}

// One audio track as the room hears it, and the voice band of its middle (both sides
// together).
struct TrackMeasure {
    RenditionLoudness loudness;
    double voiceDb = 0;
};

bool measureTrack(const QString &file, int index, const std::atomic<bool> &canceled, TrackMeasure &measure)
{
    LoudnessMeter whole(Rate, {1.0, 1.0});
    VoiceBandMeter voice(Rate);
    std::vector<float> middle;
    const bool done = SoundDecoder::decode(
        file, index,
        [&](const float *frames, qsizetype count) {
            whole.add(frames, count);
            middle.resize(size_t(count));
            for (qsizetype i = 0; i < count; ++i)
                middle[size_t(i)] = (frames[2 * i] + frames[2 * i + 1]) / 2;
            voice.add(middle.data(), count, 1);
        },
        canceled);
    measure = {loudnessOf(whole), voice.levelDb()};
    return done;
}

SongSound::Accompaniment accompanimentOfVerdict(VocalVerdict verdict)
{
    switch (verdict) {
    case VocalVerdict::First:
        return SongSound::Accompaniment::Second;
    case VocalVerdict::Second:
        return SongSound::Accompaniment::First;
    case VocalVerdict::NoDifference:
        return SongSound::Accompaniment::NoVocal;
    case VocalVerdict::Unsure:
        break;
    }
    return SongSound::Accompaniment::Unsure;
}

// Two tracks: each is measured on its own; their titles, when they tell, say which is the
// accompaniment.
bool analyseTracks(const QString &file, const QStringList &titles, const std::atomic<bool> &canceled,
                   SongSound &sound)
{
    TrackMeasure first;
    TrackMeasure second;
    if (!measureTrack(file, 0, canceled, first) || !measureTrack(file, 1, canceled, second))
        return false;
    sound.loudnessOf(Rendition::First) = first.loudness;
    sound.loudnessOf(Rendition::Second) = second.loudness;
    if (const SongSound::Accompaniment named = accompanimentNamedBy(titles);
        named != SongSound::Accompaniment::Unknown) {
        sound.accompaniment = named;
        sound.foundBy = SongSound::FoundBy::Titles;
    } else {
        sound.accompaniment = accompanimentOfVerdict(vocalVerdict(first.voiceDb, second.voiceDb, std::nullopt));
        sound.foundBy = SongSound::FoundBy::Ear;
    }
    return true;
}

// One track: both sides together, each side alone as it is played (on its own
// speaker), and the voice band of each side and of their difference. One meter reads
// all three loudnesses: a side alone is the same channel weighed without the other.
bool analyseSides(const QString &file, bool stereo, const std::atomic<bool> &canceled, SongSound &sound)
{
    LoudnessMeter whole(Rate, {1.0, 1.0});
    SidesVoiceBandMeter voice(Rate);
    const bool done = SoundDecoder::decode(
        file, 0,
        [&](const float *frames, qsizetype count) {
            whole.add(frames, count);
            if (stereo)
                voice.add(frames, count);
        },
        canceled);
    if (!done)
        return false;
    sound.loudnessOf(Rendition::Whole) = loudnessOf(whole);
    sound.foundBy = SongSound::FoundBy::Ear;
    if (!stereo) {
        sound.accompaniment = SongSound::Accompaniment::NoVocal;
        return true;
    }
    sound.loudnessOf(Rendition::First) = loudnessOf(whole.integratedLufsOf({1.0, 0.0}), whole.truePeakDbtpOf(0));
    sound.loudnessOf(Rendition::Second) = loudnessOf(whole.integratedLufsOf({0.0, 1.0}), whole.truePeakDbtpOf(1));
    sound.accompaniment = accompanimentOfVerdict(
        vocalVerdict(voice.leftDb(), voice.rightDb(), voice.differenceDb()));
    return true;
}

} // namespace

SongSound analyseSong(const QString &file, const std::atomic<bool> &canceled)
{
    SongSound sound;
    const QFileInfo info(file);
    sound.size = info.size();
    sound.modifiedMs = info.lastModified().toMSecsSinceEpoch();
    const SoundDecoder::Tracks tracks = SoundDecoder::tracksOf(file, canceled);
    if (canceled)
        return sound;
    if (tracks.count == 0)
        throw AppError(QStringLiteral("无法分析 %1：没有声音").arg(file));
    sound.analysed = tracks.count >= 2 ? analyseTracks(file, tracks.titles, canceled, sound)
                                       : analyseSides(file, tracks.firstChannels >= 2, canceled, sound);
    return sound;
}
