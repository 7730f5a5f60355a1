#pragma once

#include <QByteArray>
#include <QString>
#include <QVector>

// Audio that the PCM output wrote, read back as interleaved samples of -1..1, to measure
// what came out of each channel.
//
//   const PcmRecording out = PcmRecording::fromWavFile(path);
//   const auto left = out.level(0, 0.2, 1.8); // left.rms, left.frequency
//
// A file that is missing or no 16-bit / 32-bit float WAV gives an empty recording.
class PcmRecording {
public:
    struct Level {
        double rms = 0;       // of full scale (a full-scale sine: 0.707)
        double frequency = 0; // Hz, from upward zero crossings; 0 when silent
        double decibels() const;
    };

    static PcmRecording fromWavFile(const QString &path);
    // Raw little-endian 32-bit floats, as ao-pcm writes them without a header.
    static PcmRecording fromRawFloats(const QByteArray &bytes, int channels, int rate);

    int channels = 0;
    int rate = 0;
    QVector<float> samples;

    qint64 frames() const { return channels ? samples.size() / channels : 0; }
    double seconds() const { return rate ? double(frames()) / rate : 0; }
    float sample(qint64 frame, int channel) const { return samples[frame * channels + channel]; }

    // Level of one channel (0 left, 1 right) over frames [first, last).
    Level levelOfFrames(int channel, qint64 first, qint64 last) const;
    Level level(int channel, double fromSeconds, double toSeconds) const;
};
