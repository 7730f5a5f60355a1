// The video in the real main window draws only itself: the controls that reach a few
// pixels into the video panel are not painted again for every frame.
#include "tests/support/MediaFixtures.h"
#include "tests/support/ScriptedDialogs.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/TestSupport.h"
#include "tests/support/Waits.h"
#include "ui/MainWindow.h"

#include <QAbstractSlider>
#include <QHash>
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
};

QTEST_MAIN(TestVideoPaint)
#include "tst_videopaint.moc"
