// The video in the real main window draws only itself, and where it can be seen: the
// controls that reach a few pixels into the video panel are not painted again for every
// frame, and they hide no column of the picture.
#include "tests/support/MediaFixtures.h"
#include "tests/support/ScriptedDialogs.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/TestSupport.h"
#include "tests/support/Waits.h"
#include "ui/MainWindow.h"

#include <QAbstractSlider>
#include <QGuiApplication>
#include <QHash>
#include <QScreen>
#include <QTest>

namespace {

class PaintCounter : public QObject {
public:
    QHash<const QObject *, int> paints;
    QHash<const QObject *, int> moves; // of a slider, by its value

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints[watched];
        return false;
    }
};

bool isRed(QRgb c) { return qRed(c) > 200 && qGreen(c) < 60 && qBlue(c) < 60; }
bool isGreen(QRgb c) { return qGreen(c) > 200 && qRed(c) < 60 && qBlue(c) < 60; }
bool isBlue(QRgb c) { return qBlue(c) > 200 && qRed(c) < 60 && qGreen(c) < 60; }

int countIn(const QImage &line, int from, int to, bool (*is)(QRgb))
{
    int count = 0;
    for (int x = from; x < to; ++x)
        count += is(line.pixel(x, 0));
    return count;
}

} // namespace

class TestVideoPaint : public QObject {
    Q_OBJECT
    TestEnvironment m_env;
    MediaFixtures m_media;

private slots:
    void framesRepaintNoControl()
    {
        m_env.writeMpvConfig(TestEnvironment::nullAudioConfig());
        ShownPlayer player;
        QWidget *panel = control<QWidget>(mainform, "suiPanel1");
        QList<QWidget *> over;
        for (QWidget *neighbour : panel->parentWidget()->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly))
            if (neighbour != panel && neighbour->isVisible() && neighbour->geometry().intersects(panel->geometry()))
                over << neighbour;
        QVERIFY2(over.size() >= 5, "the design has controls reaching into the video panel");

        player.dialogs.openAnswers = {m_media.path(MediaFixtures::Avi)};
        click(mainform, "b1");
        // The view the engine's frames are drawn in.
        const auto frameView = [panel]() -> QWidget * {
            for (QWidget *child : panel->findChildren<QWidget *>())
                if (QByteArray(child->metaObject()->className()).endsWith("VideoView") && child->isVisible())
                    return child;
            return nullptr;
        };
        QTRY_VERIFY_WITH_TIMEOUT(frameView(), Waits::eventMs);
        QWidget *video = frameView();
        PaintCounter counter;
        video->installEventFilter(&counter);
        // A slider among them (the progress) paints for its own moves, which come with
        // the clock and, on a busy machine, more often per frame: those are allowed.
        for (QWidget *control : over) {
            control->installEventFilter(&counter);
            if (auto *slider = qobject_cast<QAbstractSlider *>(control))
                connect(slider, &QAbstractSlider::valueChanged, &counter, [&counter, slider] { ++counter.moves[slider]; });
        }
        QTRY_VERIFY_WITH_TIMEOUT(counter.paints.value(video) >= 20, Waits::eventMs);
        for (QWidget *control : over)
            QVERIFY2(counter.paints.value(control) <= 2 + counter.moves.value(control),
                     qPrintable(QString("%1 painted %2 times for %3 frames and %4 moves of its own")
                                    .arg(control->objectName())
                                    .arg(counter.paints.value(control))
                                    .arg(counter.paints.value(video))
                                    .arg(counter.moves.value(control))));
        QCOMPARE(player.errors, QStringList());
    }

    void pictureEdgesAreInSight_data()
    {
        QTest::addColumn<bool>("filled");
        QTest::newRow("design size") << false;
        QTest::newRow("window filling the screen") << true;
    }

    // Read off the screen itself, where the controls lie over the panel: on every line of
    // the picture its left band shows as wide as its right one, so none of its columns
    // is under the edit boxes or buttons of the left column.
    void pictureEdgesAreInSight()
    {
        QFETCH(bool, filled);
        m_env.writeMpvConfig(TestEnvironment::nullAudioConfig());
        ShownPlayer player;
        if (filled) {
            const QRect screen = mainform->screen()->geometry();
            mainform->setGeometry(screen);
            QTRY_COMPARE_WITH_TIMEOUT(mainform->frameGeometry().size(), screen.size(), Waits::eventMs);
        }
        player.dialogs.openAnswers = {m_media.edgeBandsVideo()};
        click(mainform, "b1");
        QWidget *panel = control<QWidget>(mainform, "suiPanel1");
        const auto panelOnScreen = [panel] {
            return QGuiApplication::primaryScreen()->grabWindow(0).toImage().copy(
                QRect(panel->mapToGlobal(QPoint()), panel->size()));
        };
        QImage shot;
        QTRY_VERIFY_WITH_TIMEOUT((shot = panelOnScreen(), isBlue(shot.pixel(shot.rect().center()))), Waits::eventMs);

        const int middle = shot.width() / 2;
        const int areaWidth = control<QWidget>(mainform, "PaintBox1")->width();
        const int bandOnScreen = 8 * areaWidth / 640;
        int lines = 0;
        for (int y = 0; y < shot.height(); ++y) {
            const QImage line = shot.copy(0, y, shot.width(), 1);
            if (!isBlue(line.pixel(middle, 0)))
                continue; // a bar, the caption band or the frame
            ++lines;
            const int left = countIn(line, 0, middle, isRed);
            const int right = countIn(line, middle, shot.width(), isGreen);
            QVERIFY2(qAbs(left - right) <= 1 && right >= bandOnScreen - 2,
                     qPrintable(QString("line %1 of the panel: %2 columns of the left band, %3 of the right")
                                    .arg(y).arg(left).arg(right)));
        }
        QVERIFY2(lines >= areaWidth * 9 / 16 - 8, qPrintable(QString("%1 lines of picture").arg(lines)));
        QCOMPARE(player.errors, QStringList());
    }
};

QTEST_MAIN(TestVideoPaint)
#include "tst_videopaint.moc"
