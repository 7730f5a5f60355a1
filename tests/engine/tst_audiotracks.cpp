// A medium's audio tracks at the engine: how many, how many channels the first has, and
// a switch to another track that keeps the position and is heard in the PCM output.
#include "engine/MediaDevice.h"
#include "tests/support/MediaFixtures.h"
#include "tests/support/PcmRecording.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/Waits.h"

#include <QFile>
#include <QTest>

namespace {
// Before QApplication exists, so nothing reads the real user's directories.
const TestEnvironment env;
} // namespace

class TestAudioTracks : public QObject {
    Q_OBJECT
    MediaFixtures m_media;
    QString m_out;

    QString medium(const QString &kind)
    {
        if (kind == "two tracks")
            return m_media.twoTracksOf(3);
        if (kind == "stereo")
            return m_media.path(MediaFixtures::Wav);
        if (kind == "mono")
            return m_media.path(MediaFixtures::MonoWav);
        if (kind == "cdg")
            return m_media.cdgSongOf(Qt::red);
        return m_media.solidColourVideo(Qt::red); // no sound at all
    }

private slots:
    void initTestCase() { m_out = m_media.directory() + "/tracks.wav"; }

    void tracksAndChannels_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("tracks");
        QTest::addColumn<int>("channels");
        QTest::newRow("a KTV file") << "two tracks" << 2 << 1;
        QTest::newRow("stereo") << "stereo" << 1 << 2;
        QTest::newRow("mono") << "mono" << 1 << 1;
        QTest::newRow("a CD+G song: its mp3") << "cdg" << 1 << 2;
        QTest::newRow("no sound") << "silent video" << 0 << 0;
    }
    void tracksAndChannels()
    {
        QFETCH(QString, kind);
        QFETCH(int, tracks);
        QFETCH(int, channels);
        MediaDevice device(MediaDevice::RenderPath::Software, {{"ao", "null"}});
        QCOMPARE(device.audioTrackCount(), 0);
        device.setFileName(medium(kind));
        device.open();
        QCOMPARE(device.audioTrackCount(), tracks);
        QCOMPARE(device.firstAudioTrackChannels(), channels);
        QCOMPARE(device.audioTrack(), tracks > 0 ? 0 : -1);
    }

    // A ".cdg" shows its graphics with the sound of the audio file beside it.
    void aCdgSongPlaysPictureAndSound()
    {
        MediaDevice device(MediaDevice::RenderPath::Software,
                           {{"ao", "pcm"}, {"ao-pcm-file", m_out}, {"audio-format", "s16"}});
        QFile::remove(m_out);
        device.setFileName(m_media.cdgSongOf(Qt::red));
        device.open();
        QVERIFY(device.hasVideo());
        QCOMPARE(device.naturalSize(), QSize(300, 216));
        device.play();
        QVERIFY(QTest::qWaitFor([&] { return device.mode() == MediaDevice::Mode::Stopped; }, Waits::eventMs));
        device.close();
        const PcmRecording out = PcmRecording::fromWavFile(m_out);
        QCOMPARE(out.channels, 2);
        const double left = out.level(0, 0.3, 1.7).frequency;
        QVERIFY2(qAbs(left - MediaFixtures::leftToneHz) < 5, qPrintable(QString::number(left)));
    }

    // The second track from where the medium stands; the first again.
    void anotherTrackIsHeardFromWhereTheMediumIs()
    {
        constexpr int seconds = 20;
        MediaDevice device(MediaDevice::RenderPath::Software,
                           {{"ao", "pcm"}, {"ao-pcm-file", m_out}, {"audio-format", "s16"}});
        for (int track : {1, 0}) {
            QFile::remove(m_out);
            device.setFileName(m_media.twoTracksOf(seconds));
            device.open();
            device.setPosition(5 * MediaDevice::UnitsPerSecond);
            device.setAudioTrack(track);
            QCOMPARE(device.audioTrack(), track);
            QCOMPARE(device.position(), 5 * MediaDevice::UnitsPerSecond);
            device.play();
            QVERIFY(QTest::qWaitFor([&] { return device.mode() == MediaDevice::Mode::Stopped; }, Waits::eventMs));
            device.close();
            const PcmRecording out = PcmRecording::fromWavFile(m_out);
            // What the engine had decoded ahead may still be the track before: the end counts.
            const double heard = out.level(0, out.seconds() - 8, out.seconds() - 1).frequency;
            const double expected = track == 1 ? MediaFixtures::rightToneHz : MediaFixtures::leftToneHz;
            QVERIFY2(qAbs(heard / expected - 1) < 0.01, qPrintable(QString("%1 Hz, expected %2").arg(heard).arg(expected)));
            QVERIFY2(qAbs(out.seconds() - (seconds - 5)) < 1.0, qPrintable(QString("%1 s").arg(out.seconds())));
        }
    }
};

QTEST_MAIN(TestAudioTracks)
#include "tst_audiotracks.moc"
