#include "engine/MediaDevice.h"
#include "tests/support/MediaFixtures.h"
#include "tests/support/TestEnvironment.h"

#include <QProcess>
#include <QTest>
#include <QWidget>

namespace {

// Before QApplication exists, so nothing reads the real user's directories.
const TestEnvironment env;

const QList<QPair<QString, QString>> nullAudio = {
    {"ao", "null"}, {"ao-null-buffer", "0.02"}, {"audio-buffer", "0"}};

bool closeTo(QColor a, QColor b)
{
    return qAbs(a.red() - b.red()) < 40 && qAbs(a.green() - b.green()) < 40
           && qAbs(a.blue() - b.blue()) < 40;
}

bool black(QColor c)
{
    return c.red() < 16 && c.green() < 16 && c.blue() < 16;
}

} // namespace

// The software path draws the picture with black bars where its aspect differs from the
// area's, whatever was drawn there before.
class TestSoftwareVideo : public QObject {
    Q_OBJECT

    MediaFixtures media;

    // A 2 s clip of one colour at the given size, beside the fixtures' own files.
    QString clipOf(const QColor &colour, QSize size)
    {
        const QString file = QStringLiteral("%1/%2-%3x%4.avi")
                                 .arg(media.directory(), colour.name().mid(1))
                                 .arg(size.width())
                                 .arg(size.height());
        QProcess ffmpeg;
        ffmpeg.setProcessChannelMode(QProcess::MergedChannels);
        ffmpeg.start("ffmpeg", {"-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                                QStringLiteral("color=c=0x%1:size=%2x%3:rate=30:duration=2")
                                    .arg(colour.name().mid(1))
                                    .arg(size.width())
                                    .arg(size.height()),
                                "-c:v", "mjpeg", "-q:v", "2", "-pix_fmt", "yuvj420p", file});
        if (!ffmpeg.waitForFinished(60000) || ffmpeg.exitCode() != 0)
            qWarning().noquote() << "ffmpeg:" << ffmpeg.readAll();
        return file;
    }

private slots:
    // A picture that fills the area, then a wider one in the same area: the rows the first
    // one covered are bars now and must be black, not its colour.
    void barsAreBlackAfterAPictureOfAnotherShape()
    {
        const QColor red(200, 40, 40), blue(40, 40, 200);
        QWidget panel;
        panel.resize(320, 240);
        panel.show();
        QVERIFY(QTest::qWaitForWindowExposed(&panel));
        MediaDevice device(MediaDevice::RenderPath::Software, nullAudio);
        QCOMPARE(device.renderPath(), MediaDevice::RenderPath::Software);
        device.setDisplay(&panel);

        const auto pixel = [&panel](QPoint at) { return panel.grab().toImage().pixelColor(at); };
        const QPoint centre(160, 120), top(160, 20), bottom(160, 220), leftBar(10, 120);

        device.setFileName(clipOf(red, QSize(160, 120)));
        device.open();
        device.setDisplayArea(panel.rect());
        device.play();
        QTRY_VERIFY_WITH_TIMEOUT(closeTo(pixel(centre), red), 10000);
        QVERIFY(closeTo(pixel(top), red));
        QVERIFY(closeTo(pixel(leftBar), red));

        device.setFileName(clipOf(blue, QSize(320, 120)));
        device.open();
        device.setDisplayArea(panel.rect());
        device.play();
        QTRY_VERIFY_WITH_TIMEOUT(closeTo(pixel(centre), blue), 10000);
        const QImage frame = panel.grab().toImage();
        QVERIFY(closeTo(frame.pixelColor(leftBar), blue));
        QVERIFY2(black(frame.pixelColor(top)), qPrintable(frame.pixelColor(top).name()));
        QVERIFY2(black(frame.pixelColor(bottom)), qPrintable(frame.pixelColor(bottom).name()));

        // A taller area of the same picture: bars at the sides' former picture too.
        device.setDisplayArea(QRect(0, 0, 320, 60));
        QTRY_VERIFY_WITH_TIMEOUT(closeTo(pixel(QPoint(160, 30)), blue), 10000);
        const QImage narrow = panel.grab().toImage();
        QVERIFY2(black(narrow.pixelColor(10, 30)), qPrintable(narrow.pixelColor(10, 30).name()));
    }

    // A window on Wayland keeps an alpha channel, and the compositor shows what lies
    // behind wherever the window is transparent: the bars must be opaque black there too.
    void barsAreOpaqueOnAWindowWithAlpha()
    {
        QWidget panel;
        panel.resize(320, 240);
        panel.show();
        QVERIFY(QTest::qWaitForWindowExposed(&panel));
        MediaDevice device(MediaDevice::RenderPath::Software, nullAudio);
        device.setDisplay(&panel);
        const auto onAlphaWindow = [&panel] {
            QImage window(panel.size(), QImage::Format_ARGB32_Premultiplied);
            window.fill(Qt::transparent);
            panel.render(&window);
            return window;
        };
        const QColor green(40, 200, 40);
        device.setFileName(clipOf(green, QSize(320, 120)));
        device.open();
        device.setDisplayArea(panel.rect());
        QTRY_VERIFY_WITH_TIMEOUT(closeTo(onAlphaWindow().pixelColor(160, 120), green), 10000);
        const QImage window = onAlphaWindow();
        for (const QPoint bar : {QPoint(160, 20), QPoint(160, 220)})
            QCOMPARE(window.pixelColor(bar), QColor(Qt::black));
        QCOMPARE(window.pixelColor(160, 120).alpha(), 255);
    }
};

QTEST_MAIN(TestSoftwareVideo)
#include "tst_softwarevideo.moc"
