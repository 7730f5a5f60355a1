// Which screen the room's TV window goes on.
#include "core/TvScreen.h"

#include <QTest>

// Lets an optional index be a column type. An empty one means that the TV gets no screen.
Q_DECLARE_METATYPE(std::optional<qsizetype>)

class TestTvScreen : public QObject {
    Q_OBJECT
private slots:
    void screenOfTheTv_data()
    {
        QTest::addColumn<QList<ScreenName>>("screens");
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<std::optional<qsizetype>>("tv");
        // The flag marks the primary screen, which is the desk's.
        const ScreenName desk{"DP-1", true};
        const ScreenName hdmi{"HDMI-1", false};
        const ScreenName projector{"DP-2", false};
        QTest::newRow("one screen is the desk's") << QList{desk} << QString() << std::optional<qsizetype>();
        QTest::newRow("one screen, even when chosen") << QList{desk} << "DP-1" << std::optional<qsizetype>();
        // The result is a position in the list given, not a screen's number or name.
        QTest::newRow("the other screen") << QList{desk, hdmi} << QString() << std::optional<qsizetype>(1);
        // The desk's screen is known by its flag, not by coming first.
        QTest::newRow("the primary listed last") << QList{hdmi, desk} << QString() << std::optional<qsizetype>(0);
        QTest::newRow("the last of several") << QList{desk, hdmi, projector} << QString()
                                             << std::optional<qsizetype>(2);
        QTest::newRow("the chosen one") << QList{desk, hdmi, projector} << "HDMI-1" << std::optional<qsizetype>(1);
        // HDMI-1 is not listed, so the choice is passed over and the projector at position 1 is
        // taken, as if nothing were chosen.
        QTest::newRow("the chosen one gone") << QList{desk, projector} << "HDMI-1" << std::optional<qsizetype>(1);
        // Choosing the desk's screen has no effect either: the TV goes to HDMI-1.
        QTest::newRow("the desk's never, even chosen") << QList{desk, hdmi} << "DP-1" << std::optional<qsizetype>(1);
    }
    void screenOfTheTv()
    {
        QFETCH(QList<ScreenName>, screens);
        QFETCH(QString, chosen);
        QFETCH(std::optional<qsizetype>, tv);
        QCOMPARE(tvScreenOf(screens, chosen), tv);
    }
};

QTEST_APPLESS_MAIN(TestTvScreen)
#include "tst_tvscreen.moc"
