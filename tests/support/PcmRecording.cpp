/*
 * Turns WAV bytes or raw floats into interleaved float samples and measures one channel over a
 * range of frames. The WAV reader walks the chunks, remembers the format and converts the data
 * chunk itself or hands it to the raw float reader. Level times in seconds are turned into frame
 * numbers first, so every measurement goes through the same loop.
 */
#include "tests/support/PcmRecording.h"

#include <QFile>
#include <QtEndian>

#include <cmath>
#include <cstring>

namespace {
constexpr quint16 pcmTag = 1;
constexpr quint16 floatTag = 3;
constexpr quint16 extensibleTag = 0xFFFE;
constexpr double silentRms = 1e-4;

quint16 u16(const char *p) { return qFromLittleEndian<quint16>(p); }
quint32 u32(const char *p) { return qFromLittleEndian<quint32>(p); }
} // namespace

double PcmRecording::Level::decibels() const
{
    return rms > 0 ? 20 * std::log10(rms) : -INFINITY;
}

PcmRecording PcmRecording::fromWavFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = file.readAll();
    if (bytes.size() < 12 || !bytes.startsWith("RIFF") || bytes.mid(8, 4) != "WAVE")
        return {};
    PcmRecording out;
    quint16 tag = 0;
    quint16 bits = 0;
    // The format must be read before the samples: a data chunk met first finds tag 0 and gives an
    // empty recording.
    for (qsizetype at = 12; at + 8 <= bytes.size();) {
        const QByteArray id = bytes.mid(at, 4);
        const qsizetype size = u32(bytes.constData() + at + 4);
        const char *body = bytes.constData() + at + 8;
        if (id == "fmt " && size >= 16 && at + 8 + 16 <= bytes.size()) {
            tag = u16(body);
            out.channels = u16(body + 2);
            out.rate = int(u32(body + 4));
            bits = u16(body + 14);
            // An extensible header keeps the real format tag in the first two bytes of its
            // sub-format field, 24 bytes into the chunk.
            if (tag == extensibleTag && size >= 26)
                tag = u16(body + 24);
        } else if (id == "data") {
            // While the output is still open the header's sizes are placeholders: the
            // samples run to the end of the file.
            const QByteArray data = bytes.mid(at + 8);
            if (tag == floatTag && bits == 32)
                return fromRawFloats(data, out.channels, out.rate);
            if (tag != pcmTag || bits != 16 || out.channels == 0)
                return {};
            // Keeps whole frames only: 10 bytes of stereo hold 5 samples, of which 4 are kept.
            const qsizetype count = data.size() / 2 / out.channels * out.channels;
            out.samples.resize(count);
            for (qsizetype i = 0; i < count; ++i)
                out.samples[i] = qint16(u16(data.constData() + 2 * i)) / 32768.0f;
            return out;
        }
        // Chunks are padded to an even length, so one of 5 bytes moves the position on by 8 + 5 +
        // 1 = 14.
        at += 8 + size + (size & 1);
    }
    return {};
}

PcmRecording PcmRecording::fromRawFloats(const QByteArray &bytes, int channels, int rate)
{
    PcmRecording out;
    out.channels = channels;
    out.rate = rate;
    const qsizetype count = bytes.size() / qsizetype(sizeof(float)) / channels * channels;
    out.samples.resize(count);
    for (qsizetype i = 0; i < count; ++i) {
        const quint32 word = u32(bytes.constData() + i * sizeof(float));
        std::memcpy(&out.samples[i], &word, sizeof(float));
    }
    return out;
}

PcmRecording::Level PcmRecording::levelOfFrames(int channel, qint64 first, qint64 last) const
{
    // Both ends are clamped to the recording, and `last` to no less than `first`, so a range
    // outside it gives the silent default level.
    first = qBound<qint64>(0, first, frames());
    last = qBound<qint64>(first, last, frames());
    Level level;
    if (last == first)
        return level;
    double sum = 0;
    int rises = 0;
    for (qint64 f = first; f < last; ++f) {
        const float s = sample(f, channel);
        sum += double(s) * s;
        if (f > first && sample(f - 1, channel) < 0 && s >= 0)
            ++rises;
    }
    level.rms = std::sqrt(sum / double(last - first));
    // Below this level, -80 dB, crossings of zero would be counted from noise, so the frequency
    // stays 0.
    if (level.rms > silentRms)
        level.frequency = rises * double(rate) / double(last - first);
    return level;
}

PcmRecording::Level PcmRecording::level(int channel, double fromSeconds, double toSeconds) const
{
    return levelOfFrames(channel, qint64(fromSeconds * rate), qint64(toSeconds * rate));
}
