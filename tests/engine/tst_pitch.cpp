// The key change at the engine: the pitch moves by the asked factor on both channels,
// the tempo stays, a step while a medium is open changes the pitch in place, and back at
// the original key the medium plays as it is. Measured in the PCM output.
#include "engine/MediaDevice.h"
#include "tests/support/MediaFixtures.h"
#include "tests/support/PcmRecording.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/Waits.h"

#include <QFile>
#include <QTest>

#include <cmath>

namespace {

// Before QApplication exists, so nothing reads the real user's directories.
const TestEnvironment env;

double semitones(int steps)
{
    return std::pow(2.0, steps / 12.0);
}

} // namespace

class TestPitch : public QObject {
    Q_OBJECT
    MediaFixtures m_media;
    QString m_out;

    // Plays the stereo tone through `device` (opened already) into the recording.
    PcmRecording playThrough(MediaDevice &device)
    {
        device.play();
        if (!QTest::qWaitFor([&] { return device.mode() == MediaDevice::Mode::Stopped; }, Waits::eventMs))
            return {};
        device.close();
        return PcmRecording::fromWavFile(m_out);
    }

    void open(MediaDevice &device)
    {
        QFile::remove(m_out);
        device.setFileName(m_media.path(MediaFixtures::Wav));
        device.open();
    }

    static void verifyTones(const PcmRecording &out, double factor)
    {
        // The tempo stays: the whole medium comes out, no longer and no shorter.
        QVERIFY2(qAbs(out.seconds() - MediaFixtures::audioSeconds) < 0.05 * MediaFixtures::audioSeconds,
                 qPrintable(QString("%1 s").arg(out.seconds())));
        const int tones[] = {MediaFixtures::leftToneHz, MediaFixtures::rightToneHz};
        for (int channel : {0, 1}) {
            const double heard = out.level(channel, 0.5, 1.7).frequency;
            const double expected = tones[channel] * factor;
            QVERIFY2(qAbs(heard / expected - 1) < 0.01,
                     qPrintable(QString("channel %1: %2 Hz, expected %3 Hz").arg(channel).arg(heard).arg(expected)));
        }
    }

private slots:
    void initTestCase()
    {
        QVERIFY(!m_media.path(MediaFixtures::Wav).isEmpty());
        m_out = m_media.directory() + "/pitch.wav";
    }

    void thePitchMovesAndTheTempoStays_data()
    {
        QTest::addColumn<int>("steps");
        for (int steps : {2, -1, 6, -6, 0})
            QTest::addRow("%+d", steps) << steps;
    }
    void thePitchMovesAndTheTempoStays()
    {
        QFETCH(int, steps);
        MediaDevice device(MediaDevice::RenderPath::Software,
                           {{"ao", "pcm"}, {"ao-pcm-file", m_out}, {"audio-format", "s16"}});
        device.setPitch(semitones(steps));
        open(device);
        verifyTones(playThrough(device), semitones(steps));
    }

    // While a medium is open, a step goes to the pitch filter in place, and the way back
    // to the original key takes it out; both with the channel gains in the chain. What
    // the engine had decoded ahead still comes at the pitch before, so the end of a long
    // tone is measured.
    void aStepWhileOpenAndBackToTheOriginal_data()
    {
        QTest::addColumn<int>("opened");
        QTest::addColumn<int>("stepped");
        QTest::newRow("+1 to +3") << 1 << 3;
        QTest::newRow("+3 to the original") << 3 << 0;
        QTest::newRow("the original to -2") << 0 << -2;
    }
    void aStepWhileOpenAndBackToTheOriginal()
    {
        QFETCH(int, opened);
        QFETCH(int, stepped);
        constexpr int seconds = 30;
        MediaDevice device(MediaDevice::RenderPath::Software,
                           {{"ao", "pcm"}, {"ao-pcm-file", m_out}, {"audio-format", "s16"}});
        device.setChannelGains(1.0, 1.0);
        device.setPitch(semitones(opened));
        QFile::remove(m_out);
        device.setFileName(m_media.toneOf(seconds));
        device.open();
        device.setPitch(semitones(stepped));
        const PcmRecording out = playThrough(device);
        QVERIFY2(qAbs(out.seconds() - seconds) < 0.02 * seconds, qPrintable(QString("%1 s").arg(out.seconds())));
        const double heard = out.level(0, seconds - 10, seconds - 1).frequency;
        const double expected = MediaFixtures::leftToneHz * semitones(stepped);
        QVERIFY2(qAbs(heard / expected - 1) < 0.01, qPrintable(QString("%1 Hz, expected %2 Hz").arg(heard).arg(expected)));
    }
};

QTEST_MAIN(TestPitch)
#include "tst_pitch.moc"
