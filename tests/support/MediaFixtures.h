#pragma once

#include <QColor>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// Short media generated with the ffmpeg command on first use and cached for the life of
// the object (one object per test run is enough). Every video runs at 30 frames per
// second, so one frame is one device unit.
//
//   MediaFixtures media;
//   device.setFileName(media.path(MediaFixtures::Avi));
//   device.setFileName(media.solidColourVideo(QColor(200, 40, 40)));
//
// When ffmpeg fails, the call returns an empty path and logs ffmpeg's error (qWarning).
class MediaFixtures {
public:
    enum Kind {
        Avi,       // 3 s, 160x120 test pattern, mpeg4 video, mp2 stereo audio
        Mpeg,      // 3 s, MPEG-1 program stream (mpeg1video + mp2)
        Dat,       // 3 s, the same MPEG-1 program stream under a VCD .dat name
        Wav,       // 2 s, stereo PCM: 440 Hz left, 1000 Hz right
        MonoWav,   // 2 s, mono PCM, 440 Hz
        Mp3,       // 2 s, stereo MP3: 440 Hz left, 1000 Hz right
        Garbage,   // random bytes under an .avi name: no engine recognises it
        Missing,   // a path that does not exist
    };

    static constexpr double videoSeconds = 3.0;
    static constexpr double audioSeconds = 2.0;
    static constexpr int leftToneHz = 440;
    static constexpr int rightToneHz = 1000;

    MediaFixtures();

    QString path(Kind kind);
    static double seconds(Kind kind);

    // A CD+G karaoke song: "歌.cdg", 3 s of its screen filled with `colour` (the nearest
    // of 16 levels a channel), beside "歌.mp3", the stereo tones; the ".cdg" path.
    QString cdgSongOf(const QColor &colour);
    // 2 s, 160x120 video filled with one colour (mjpeg in .avi, no audio).
    QString solidColourVideo(const QColor &colour);
    // 30 s, 640x360 blue with a band of 8 columns at each edge, red at the left and green
    // at the right, lossless RGB (FFV1 in .mkv): where the picture's edges land on screen.
    QString edgeBandsVideo();
    // A mono 440 Hz WAV of `seconds`: a song that lasts while a test acts.
    QString toneOf(int seconds);
    // The same length in stereo: 440 Hz left, 1000 Hz right (a song with its vocal on one side).
    QString stereoToneOf(int seconds);
    // A KTV file of `seconds`: a Matroska file of two mono audio tracks, 440 Hz on the first
    // and 1000 Hz on the second (the vocal on one track, the accompaniment on the other).
    QString twoTracksOf(int seconds);
    // The same with the tracks titled `first` and `second`.
    QString titledTracksOf(int seconds, const QString &first, const QString &second);

    // A karaoke song of `seconds` with a real voice (espeak-ng, Mandarin) sung over a chord,
    // the voice where `where` says and the chord everywhere, all `gainDb` louder or softer:
    // a Matroska (".mkv") or MPEG-PS (".mpg", with a picture) file of two stereo tracks,
    // or a stereo WAV (".wav") with the voice on one side, both or neither.
    enum class VoiceAt { FirstTrack, SecondTrack, BothTracks, Left, Right, BothSides, Nowhere };
    QString karaokeSongOf(VoiceAt where, const QString &extension, int seconds, int gainDb = 0);

    // Where the files live; tests may put copies of their own there.
    QString directory() const;

private:
    QString generate(const QString &fileName, const QStringList &ffmpegArguments);
    // espeak-ng's voice, made once.
    QString voice();

    QTemporaryDir m_dir;
    QHash<QString, QString> m_made;
};
