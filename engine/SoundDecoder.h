#pragma once

#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>

// A song file's sound decoded as fast as the machine allows, for measuring, never heard:
// each audio track in turn as stereo 32-bit float frames at SampleRate, handed over in
// blocks. The engine runs on the calling thread's scheduling (a background job at the
// lowest priority keeps it there) and reads nothing but the file (and a ".cdg" file's
// sound beside it). Failures throw AppError.
class SoundDecoder {
public:
    static constexpr int SampleRate = 48000;
    static constexpr int Channels = 2;
    using Take = std::function<void(const float *frames, qsizetype count)>;

    struct Tracks {
        int count = 0;
        QStringList titles;
        int firstChannels = 0;
    };
    // The file's audio tracks, read without decoding.
    static Tracks tracksOf(const QString &file, const std::atomic<bool> &canceled);
    // Decodes audio track `index` (0: the first) from start to end into `take`; false
    // when `canceled` stopped it first.
    static bool decode(const QString &file, int index, const Take &take, const std::atomic<bool> &canceled);
};
