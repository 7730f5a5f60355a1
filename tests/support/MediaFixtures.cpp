/*
 * Makes test media on request in a temporary folder. Most requests build an ffmpeg argument list
 * and hand it to generate(), which remembers each finished file by name, so a name has to carry
 * every parameter that changes the content. The CD+G graphics and the noise are written as bytes,
 * and the spoken line comes from espeak-ng; these look on disk for an earlier copy.
 * karaokeSongOf() combines the parts: it lays the voice over a chord and routes the results to
 * tracks or stereo sides.
 */
#include "tests/support/MediaFixtures.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>

namespace {

QString stereoTonesOf(double seconds)
{
    // aevalsrc takes one expression per channel, separated by a bar, so left and right carry
    // different pitches and can be told apart by ear or by measurement.
    return QStringLiteral("aevalsrc=sin(%1*2*PI*t)|sin(%2*2*PI*t):s=44100:d=%3")
        .arg(MediaFixtures::leftToneHz)
        .arg(MediaFixtures::rightToneHz)
        .arg(seconds);
}

const QString stereoTones = stereoTonesOf(MediaFixtures::audioSeconds);

QStringList testPatternWithSound()
{
    const QString d = QString::number(MediaFixtures::videoSeconds);
    // The sine source has one channel; -ac 2 spreads it over two, so both sides carry the same
    // sound.
    return {"-f", "lavfi", "-i", "testsrc=size=160x120:rate=30:duration=" + d,
            "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=44100:duration=" + d,
            "-ac", "2"};
}

QStringList mpeg1ProgramStream()
{
    // The container is named outright instead of being left to the file extension, because the
    // same arguments also write AVSEQ01.DAT.
    return testPatternWithSound()
           + QStringList{"-c:v", "mpeg1video", "-b:v", "800k", "-c:a", "mp2", "-b:a", "128k",
                         "-f", "mpeg"};
}

} // namespace

MediaFixtures::MediaFixtures() = default;

QString MediaFixtures::directory() const
{
    return m_dir.path();
}

// This is the length asked of ffmpeg, not one measured from the file. An encoder that works in
// fixed frames, such as MP3's, can make the file slightly longer, so comparisons need some
// tolerance.
double MediaFixtures::seconds(Kind kind)
{
    switch (kind) {
    case Avi:
    case Mpeg:
    case Dat:
        return videoSeconds;
    case Wav:
    case MonoWav:
    case Mp3:
        return audioSeconds;
    case Garbage:
    case Missing:
        break;
    }
    return 0;
}

QString MediaFixtures::path(Kind kind)
{
    const QString audio = QString::number(audioSeconds);
    switch (kind) {
    case Avi:
        // At 30 frames a second, -g 30 gives at least one key frame a second, which limits how far
        // a seek has to decode.
        return generate("pattern.avi", testPatternWithSound()
                                           + QStringList{"-c:v", "mpeg4", "-q:v", "5", "-g", "30",
                                                         "-c:a", "mp2", "-b:a", "128k"});
    case Mpeg:
        return generate("pattern.mpeg", mpeg1ProgramStream());
    case Dat:
        return generate("AVSEQ01.DAT", mpeg1ProgramStream());
    case Wav:
        return generate("tones.wav", {"-f", "lavfi", "-i", stereoTones, "-c:a", "pcm_s16le"});
    case MonoWav:
        return generate("mono.wav", {"-f", "lavfi", "-i",
                                     "sine=frequency=440:sample_rate=44100:duration=" + audio,
                                     "-c:a", "pcm_s16le"});
    case Mp3:
        return generate("tones.mp3", {"-f", "lavfi", "-i", stereoTones, "-c:a", "libmp3lame",
                                      "-b:a", "128k"});
    case Garbage: {
        const QString file = m_dir.filePath("garbage.avi");
        if (!QFile::exists(file)) {
            QFile out(file);
            out.open(QIODevice::WriteOnly);
            QByteArray bytes(64 * 1024, Qt::Uninitialized);
            // The fixed seed gives the same 64 KiB in each run; any byte value from 0 to 255 can
            // occur.
            QRandomGenerator generator(7);
            for (char &b : bytes)
                b = char(generator.bounded(256));
            out.write(bytes);
        }
        return file;
    }
    case Missing:
        return m_dir.filePath("no such file.avi");
    }
    return {};
}

QString MediaFixtures::toneOf(int seconds)
{
    return generate(QStringLiteral("tone-%1s.wav").arg(seconds),
                    {"-f", "lavfi", "-i", QStringLiteral("sine=frequency=440:duration=%1:sample_rate=44100").arg(seconds),
                     "-c:a", "pcm_s16le"});
}

QString MediaFixtures::stereoToneOf(int seconds)
{
    return generate(QStringLiteral("stereo-%1s.wav").arg(seconds),
                    {"-f", "lavfi", "-i", stereoTonesOf(seconds), "-c:a", "pcm_s16le"});
}

QString MediaFixtures::twoTracksOf(int seconds)
{
    return titledTracksOf(seconds, QString(), QString());
}

QString MediaFixtures::cdgSongOf(const QColor &colour)
{
    // Both files of a song share one base name, so each colour needs a folder of its own: pure red
    // goes to cdg-ff0000.
    const QString folder = m_dir.filePath("cdg-" + colour.name(QColor::HexRgb).mid(1));
    const QString graphics = folder + QStringLiteral("/歌.cdg");
    if (QFile::exists(graphics))
        return graphics;
    QDir().mkpath(folder);
    // CD+G: packets of 24 bytes, 300 a second. Colour 1 of the table is loaded and the
    // screen preset to it ten times a second (a player may start anywhere); the rest
    // are empty packets.
    const auto packet = [](char instruction, const QByteArray &data) {
        // Byte 0 marks a CD+G packet, byte 1 holds the instruction, and 16 data bytes start at
        // offset 4. The bytes at 2, 3 and 20 to 23 are for parity and stay zero here.
        QByteArray bytes(24, '\0');
        bytes[0] = 0x09;
        bytes[1] = instruction;
        bytes.replace(4, data.size(), data);
        return bytes;
    };
    // CD+G colours have four bits per channel. Dividing by 17 maps 0..255 to 0..15, so (255, 136,
    // 51) becomes 15, 8, 3, or 0xF83. Only channel values divisible by 17 are kept exactly.
    const int rgb = (colour.red() / 17) << 8 | (colour.green() / 17) << 4 | colour.blue() / 17;
    QByteArray palette(16, '\0');
    // Each table entry is two bytes of six bits, so colour 1 sits at offsets 2 and 3: 0xF83 splits
    // into 0x3E and 0x03.
    palette[2] = char((rgb >> 6) & 0x3F);
    palette[3] = char(rgb & 0x3F);
    // The length is given because the second byte is zero, where a plain C string would end.
    const QByteArray presetToColourOne("\x01\x00", 2);
    QByteArray song;
    // A round is 2 filled and 28 empty packets, a tenth of a second; 30 rounds make 900 packets,
    // 21600 bytes or 3 seconds.
    for (int tenth = 0; tenth < 30; ++tenth)
        song += packet(30, palette) + packet(1, presetToColourOne) + QByteArray(24 * 28, '\0');
    QFile file(graphics);
    if (!file.open(QIODevice::WriteOnly) || file.write(song) != song.size())
        return {};
    file.close();
    if (!QFile::copy(path(Mp3), folder + QStringLiteral("/歌.mp3")))
        return {};
    return graphics;
}

QString MediaFixtures::titledTracksOf(int seconds, const QString &first, const QString &second)
{
    const auto tone = [seconds](int hz) {
        return QStringLiteral("sine=frequency=%1:sample_rate=44100:duration=%2").arg(hz).arg(seconds);
    };
    // Hex of the UTF-8 text keeps any title, even one with a slash, usable in a file name: titles
    // A and B at 3 seconds give titled-41-42-3s.mkv.
    const QString name = QStringLiteral("titled-%1-%2-%3s.mkv")
                             .arg(QString::fromLatin1(first.toUtf8().toHex()), QString::fromLatin1(second.toUtf8().toHex()))
                             .arg(seconds);
    // Both -map options are needed, since ffmpeg by default keeps just one audio stream.
    return generate(name, {"-f", "lavfi", "-i", tone(leftToneHz), "-f", "lavfi", "-i", tone(rightToneHz), "-map",
                           "0:a", "-map", "1:a", "-c:a", "flac", "-metadata:s:a:0", "title=" + first,
                           "-metadata:s:a:1", "title=" + second});
}

QString MediaFixtures::voice()
{
    const QString file = m_dir.filePath(QStringLiteral("voice.wav"));
    if (QFile::exists(file))
        return file;
    QProcess espeak;
    espeak.setProcessChannelMode(QProcess::MergedChannels);
    espeak.start("espeak-ng", {"-v", "cmn", "-s", "150", "-w", file,
                               QStringLiteral("月亮代表我的心，你问我爱你有多深，我爱你有几分，我的情也真，我的爱也真")});
    if (!espeak.waitForFinished(60000) || espeak.exitStatus() != QProcess::NormalExit || espeak.exitCode() != 0) {
        qWarning().noquote() << "espeak-ng could not speak:" << espeak.readAll();
        return {};
    }
    return file;
}

QString MediaFixtures::karaokeSongOf(VoiceAt where, const QString &extension, int seconds, int gainDb)
{
    const QString sung = voice();
    if (sung.isEmpty())
        return {};
    // A chord of three notes, a fifth of full scale each: music in the voice's band too.
    const QString chord = QStringLiteral("aevalsrc=0.2*sin(2*PI*220*t)+0.2*sin(2*PI*277*t)+0.2*sin(2*PI*330*t)"
                                         ":s=44100:d=%1")
                              .arg(seconds);
    // [m]: the chord; [s]: the chord with the voice over it.
    QString graph = QStringLiteral("[0:a]aresample=44100,atrim=duration=%1,volume=3[v];"
                                   "[1:a]asplit=2[m][mm];[mm][v]amix=inputs=2:normalize=0:duration=first[s];")
                        .arg(seconds);
    // The gain comes after the mix, so it moves voice and chord together and leaves their balance
    // alone.
    const QString gain = QStringLiteral("volume=%1dB").arg(gainDb);
    // Copies the one-channel mix to both sides of a track.
    const QString track = QStringLiteral("pan=stereo|c0=c0|c1=c0,") + gain;
    // join fills left and then right in the order its inputs are listed, so [s][m] puts the voice
    // on the left and [m][s] on the right.
    const QString sides = QStringLiteral("join=inputs=2:channel_layout=stereo,") + gain;
    QStringList maps{"-map", "[a]"};
    // Each case has to use up both [s] and [m]. A labelled output can feed only one input, so a
    // mix needed twice goes through asplit, and one not needed ends in anullsink; ffmpeg rejects a
    // graph with loose ends.
    switch (where) {
    case VoiceAt::FirstTrack:
        graph += QStringLiteral("[s]%1[a];[m]%1[b]").arg(track);
        break;
    case VoiceAt::SecondTrack:
        graph += QStringLiteral("[m]%1[a];[s]%1[b]").arg(track);
        break;
    case VoiceAt::BothTracks:
        graph += QStringLiteral("[s]asplit=2[s1][s2];[s1]%1[a];[s2]%1[b];[m]anullsink").arg(track);
        break;
    case VoiceAt::Left:
        graph += QStringLiteral("[s][m]%1[a]").arg(sides);
        break;
    case VoiceAt::Right:
        graph += QStringLiteral("[m][s]%1[a]").arg(sides);
        break;
    case VoiceAt::BothSides:
        graph += QStringLiteral("[s]asplit=2[s1][s2];[s1][s2]%1[a];[m]anullsink").arg(sides);
        break;
    case VoiceAt::Nowhere:
        graph += QStringLiteral("[m]asplit=2[m1][m2];[m1][m2]%1[a];[s]anullsink").arg(sides);
        break;
    }
    const bool twoTracks = where == VoiceAt::FirstTrack || where == VoiceAt::SecondTrack || where == VoiceAt::BothTracks;
    if (twoTracks)
        maps << "-map" << "[b]";
    // The voice repeats without end and atrim in the graph cuts it at `seconds`, so one short
    // recording serves any length. The order of inputs matters: the graph reads the voice as 0 and
    // the chord as 1, and the picture is mapped as 2:v.
    QStringList arguments{"-stream_loop", "-1", "-i", sung, "-f", "lavfi", "-i", chord};
    const bool program = extension == QLatin1String(".mpg");
    if (program)
        arguments << "-f" << "lavfi" << "-i" << QStringLiteral("color=c=blue:s=160x120:r=25:d=%1").arg(seconds);
    arguments << "-filter_complex" << graph << maps;
    // Each extension gets codecs its container can hold. WAV takes a single audio stream, so the
    // two-track layouts need .mkv or .mpg.
    if (program)
        arguments << "-map" << "2:v" << "-c:v" << "mpeg1video" << "-c:a" << "mp2" << "-b:a" << "192k" << "-f" << "mpeg";
    else if (extension == QLatin1String(".mkv"))
        arguments << "-c:a" << "flac";
    else
        arguments << "-c:a" << "pcm_s16le";
    const QString name = QStringLiteral("karaoke-%1-%2s-%3dB%4").arg(int(where)).arg(seconds).arg(gainDb).arg(extension);
    return generate(name, arguments);
}

QString MediaFixtures::solidColourVideo(const QColor &colour)
{
    // name() returns #rrggbb; without the hash the digits serve both uses, so red gives
    // solid-ff0000.avi and the ffmpeg colour 0xff0000.
    const QString hex = colour.name(QColor::HexRgb).mid(1);
    return generate("solid-" + hex + ".avi",
                    {"-f", "lavfi", "-i", "color=c=0x" + hex + ":size=160x120:rate=30:duration=2",
                     "-c:v", "mjpeg", "-q:v", "2", "-pix_fmt", "yuvj420p"});
}

QString MediaFixtures::edgeBandsVideo()
{
    // The bands cover columns 0 to 7 and 632 to 639 of 640, so a picture cropped by 8 columns on
    // one side loses that side's colour. The lossless RGB codec keeps the borders sharp, with no
    // colour bleeding across them.
    return generate("edge-bands.mkv",
                    {"-f", "lavfi", "-i",
                     "color=c=blue:size=640x360:rate=30:duration=30,"
                     "drawbox=x=0:y=0:w=8:h=360:c=red:t=fill,drawbox=x=632:y=0:w=8:h=360:c=lime:t=fill",
                     "-c:v", "ffv1", "-pix_fmt", "bgr0"});
}

QString MediaFixtures::generate(const QString &fileName, const QStringList &ffmpegArguments)
{
    // Only files from successful runs are recorded, so a failed one is tried again on the next
    // call and -y overwrites whatever it left.
    if (const auto it = m_made.constFind(fileName); it != m_made.constEnd())
        return *it;
    const QString file = m_dir.filePath(fileName);
    QProcess ffmpeg;
    ffmpeg.setProcessChannelMode(QProcess::MergedChannels);
    ffmpeg.start("ffmpeg", QStringList{"-nostdin", "-loglevel", "error", "-y"} + ffmpegArguments
                               + QStringList{file});
    // waitForFinished() is false after 60 seconds and also when ffmpeg could not start. The exit
    // status is checked before the code, which is meaningful only after a normal exit.
    if (!ffmpeg.waitForFinished(60000) || ffmpeg.exitStatus() != QProcess::NormalExit
        || ffmpeg.exitCode() != 0) {
        qWarning().noquote() << "ffmpeg could not make" << fileName << ":"
                             << ffmpeg.readAll();
        return {};
    }
    m_made.insert(fileName, file);
    return file;
}
