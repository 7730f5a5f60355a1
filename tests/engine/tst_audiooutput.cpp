// The player's own output: the volume word and the channel commands reach every media
// device, also devices and media that come after the change.
#include "engine/AudioOutput.h"
#include "engine/DeviceGains.h"
#include "engine/MediaDevice.h"
#include "tests/support/MediaFixtures.h"
#include "tests/support/PcmRecording.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/Waits.h"

#include <QTest>

#include <cmath>
#include <memory>

namespace {

// Before QApplication exists, so nothing reads the real user's directories.
const TestEnvironment env;

const double fullSine = 1 / std::sqrt(2.0);

// A device that plays into its own WAV file.
struct RecordingDevice {
    explicit RecordingDevice(const QString &wav)
        : path(wav),
          device(MediaDevice::RenderPath::Software,
                 {{"ao", "pcm"}, {"ao-pcm-file", wav}, {"audio-format", "s16"}})
    {
        // As the main window does for its device.
        followOutputGains(device);
    }

    void start(const QString &medium)
    {
        QFile::remove(path);
        device.setFileName(medium);
        device.open();
        device.play();
    }

    // Left and right RMS of the recording once the medium has played through.
    QPair<double, double> levels()
    {
        if (!QTest::qWaitFor([this] { return device.mode() == MediaDevice::Mode::Stopped; },
                             Waits::eventMs))
            return {-1, -1};
        device.close();
        const PcmRecording out = PcmRecording::fromWavFile(path);
        if (out.channels != 2 || out.seconds() < 1.8)
            return {-1, -1};
        return {out.level(0, 0.2, 1.8).rms, out.level(1, 0.2, 1.8).rms};
    }

    QString path;
    MediaDevice device;
};

bool near(double measured, double expected)
{
    return expected == 0 ? measured >= 0 && measured < 1e-4
                         : qAbs(measured / expected - 1) < 0.02;
}

} // namespace

class TestAudioOutput : public QObject {
    Q_OBJECT
    MediaFixtures m_media;

    QString wav(const QString &name) const { return m_media.directory() + "/" + name; }

private slots:
    void initTestCase() { QVERIFY(!m_media.path(MediaFixtures::Wav).isEmpty()); }

    void init()
    {
        AudioOutput::setVolumeWord(0xFFFFFFFFu);
        AudioOutput::setChannels({});
    }

    void everyOpenDeviceFollows()
    {
        RecordingDevice first(wav("first.wav"));
        RecordingDevice second(wav("second.wav"));
        first.start(m_media.path(MediaFixtures::Wav));
        second.start(m_media.path(MediaFixtures::Wav));
        // The word keeps only half of the left channel; the choice keeps only the left.
        AudioOutput::setVolumeWord(0xFFFF8000u);
        AudioOutput::setChannelChoice(ChannelChoice::Left);
        // Played again from the start, so the whole recording has the new gains.
        for (RecordingDevice *d : {&first, &second}) {
            d->start(m_media.path(MediaFixtures::Wav));
            const auto [left, right] = d->levels();
            QVERIFY2(near(left, fullSine * 0x8000 / 65535.0) && near(right, 0),
                     qPrintable(QString("%1: %2 / %3").arg(d->path).arg(left).arg(right)));
        }
    }

    void deviceCreatedLaterFollows()
    {
        AudioOutput::setVolumeWord(0x80000000u);
        AudioOutput::setChannelChoice(ChannelChoice::Right);
        RecordingDevice later(wav("later.wav"));
        later.start(m_media.path(MediaFixtures::Wav));
        const auto [left, right] = later.levels();
        QVERIFY2(near(left, 0) && near(right, fullSine * 0x8000 / 65535.0),
                 qPrintable(QString("%1 / %2").arg(left).arg(right)));
    }

    // A device that is gone is fed nothing more; the others still are.
    void aDeviceGoneIsLeftAlone()
    {
        auto gone = std::make_unique<RecordingDevice>(wav("gone.wav"));
        RecordingDevice staying(wav("staying.wav"));
        gone.reset();
        AudioOutput::setChannelChoice(ChannelChoice::Left);
        staying.start(m_media.path(MediaFixtures::Wav));
        const auto [left, right] = staying.levels();
        QVERIFY2(near(left, fullSine) && near(right, 0), qPrintable(QString("%1 / %2").arg(left).arg(right)));
    }
};

QTEST_MAIN(TestAudioOutput)
#include "tst_audiooutput.moc"
