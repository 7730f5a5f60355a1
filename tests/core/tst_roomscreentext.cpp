// What the room's TV says around the songs.
#include "core/RoomScreenText.h"

#include <QTest>

// The rows cover the banner for a song and the moment from which the next song may be announced.
class TestRoomScreenText : public QObject {
    Q_OBJECT
private slots:
    void songLine_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("singer");
        QTest::addColumn<QString>("requester");
        QTest::addColumn<QString>("banner");
        // The number with its hyphen and the extension are cut from the file name.
        QTest::newRow("as the library names it")
            << "00012-月亮代表我的心.mpg" << "邓丽君" << QString() << "月亮代表我的心 — 邓丽君";
        // A singer of spaces counts as none, so the dash goes too; 未知 in the next row is treated
        // the same.
        QTest::newRow("no singer") << "00013-吻别.mkv" << "  " << QString() << "吻别";
        QTest::newRow("a singer not known") << "00013-吻别.mkv" << "未知" << QString() << "吻别";
        QTest::newRow("a name without number") << "K歌之王" << "陈奕迅" << QString() << "K歌之王 — 陈奕迅";
        QTest::newRow("who asked") << "00012-月亮代表我的心.mpg" << "邓丽君" << "小王"
                                   << "月亮代表我的心 — 邓丽君\n小王 点歌";
    }
    void songLine()
    {
        QFETCH(QString, name);
        QFETCH(QString, singer);
        QFETCH(QString, requester);
        QFETCH(QString, banner);
        QCOMPARE(RoomScreenText::bannerText(name, singer, requester), banner);
    }

    void nextUpNearTheEnd_data()
    {
        QTest::addColumn<qint64>("positionMs");
        QTest::addColumn<qint64>("lengthMs");
        QTest::addColumn<bool>("due");
        // The casts are needed: Qt Test wants a value of exactly the column's type, and a plain 0
        // is an int.
        QTest::newRow("the start") << qint64(0) << qint64(240000) << false;
        QTest::newRow("31 s before the end") << qint64(209000) << qint64(240000) << false;
        // 240000 - 210000 is 30000, and the limit itself already counts; 31000 in the row above
        // does not.
        QTest::newRow("30 s before the end") << qint64(210000) << qint64(240000) << true;
        QTest::newRow("a song shorter than 30 s") << qint64(0) << qint64(20000) << true;
        // 0 - 0 would be within 30 s, so an unknown length has to be ruled out first.
        QTest::newRow("no length known") << qint64(0) << qint64(0) << false;
    }
    void nextUpNearTheEnd()
    {
        QFETCH(qint64, positionMs);
        QFETCH(qint64, lengthMs);
        QFETCH(bool, due);
        QCOMPARE(RoomScreenText::nextUpDue(positionMs, lengthMs), due);
    }
};

QTEST_APPLESS_MAIN(TestRoomScreenText)
#include "tst_roomscreentext.moc"
