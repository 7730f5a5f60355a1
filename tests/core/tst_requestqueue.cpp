/*
 * Checks how a room's request queue and playlist together decide what plays next, and what is done
 * with a requester's name and with a client that acts too often. The queue holds record numbers
 * while the playing song is an index into the playlist, and indexOf leads from one to the other.
 * Room carries both from song to song, so several steps can be run in a row. Editing the queue
 * leaves the playing song alone; a step to the next song can change both.
 */
#include "core/RateLimit.h"
#include "core/RequestName.h"
#include "core/RequestQueue.h"

#include <QTest>

namespace {

// A playlist of five entries: records 11 to 15, in table order.
const QStringList paths{"/k/a.mpg", "/k/b.mpg", "/k/c.mpg", "/k/d.mpg", "/k/e.mpg"};
// Record 13 gives 13 - 11 = 2. Outside 11 to 15 the answer is -1, which makes 98 and 99 in the
// rows below deleted records.
int indexOf(qint64 record)
{
    return record >= 11 && record <= 15 ? int(record - 11) : -1;
}

// A room: what plays (an index of the playlist, -1 when nothing does) and the queue.
struct Room {
    qint32 playing;
    RequestQueue queue;
    int dropped = 0;

    // The song that plays ends, or is skipped (切歌): the same step either way.
    void next(bool loop)
    {
        // value() gives an empty path when playing is -1, where at() would be out of range. The
        // call also changes the queue: the request that plays leaves it, and so do deleted ones
        // before it.
        const SongAfter after = songAfter(queue, indexOf, playing, paths.value(playing), PlaylistPaths::of(paths), loop);
        // When nothing starts, the index may lie past the end of the list, so start decides and -1
        // is kept.
        playing = after.step.start ? after.step.playIndex : -1;
        dropped += after.dropped;
    }
};

} // namespace

using Records = QList<qint64>;

class TestRequestQueue : public QObject {
    Q_OBJECT
private slots:
    void operations_data()
    {
        QTest::addColumn<Records>("queue");
        QTest::addColumn<int>("playing");
        QTest::addColumn<QString>("operation");
        QTest::addColumn<int>("position");
        QTest::addColumn<bool>("loop");
        QTest::addColumn<Records>("queueAfter");
        QTest::addColumn<int>("playingAfter");
        QTest::addColumn<int>("dropped");

        QTest::newRow("优先 while playing") << Records{12, 13, 14} << 0 << "优先" << 2 << false
                                          << Records{14, 12, 13} << 0 << 0;
        // An entry that is already first stays there, just as 上移 on the first and 下移 on the last
        // change nothing.
        QTest::newRow("优先 on the first") << Records{12, 13} << 0 << "优先" << 0 << false
                                         << Records{12, 13} << 0 << 0;
        QTest::newRow("上移 the first") << Records{12, 13} << 0 << "上移" << 0 << false
                                      << Records{12, 13} << 0 << 0;
        QTest::newRow("下移 the last") << Records{12, 13} << 0 << "下移" << 1 << false
                                     << Records{12, 13} << 0 << 0;
        QTest::newRow("下移") << Records{12, 13, 14} << 0 << "下移" << 0 << false
                            << Records{13, 12, 14} << 0 << 0;
        QTest::newRow("删除 the only one") << Records{13} << 0 << "删除" << 0 << false << Records{} << 0 << 0;
        // Position 1 is past the end of a queue of one, and the call is ignored.
        QTest::newRow("删除 outside") << Records{13} << 0 << "删除" << 1 << false << Records{13} << 0 << 0;
        QTest::newRow("清空") << Records{13, 14} << 0 << "清空" << 0 << false << Records{} << 0 << 0;
        // Record 14 is index 3. The position column has no part in 切歌 or 清空.
        QTest::newRow("切歌 takes the first request") << Records{14, 12} << 0 << "切歌" << 0 << false
                                                    << Records{12} << 3 << 0;
        QTest::newRow("切歌 with an empty queue goes on in table order")
            << Records{} << 1 << "切歌" << 0 << false << Records{} << 2 << 0;
        QTest::newRow("切歌 at the end, not looping, stops")
            << Records{} << 4 << "切歌" << 0 << false << Records{} << -1 << 0;
        QTest::newRow("切歌 at the end, looping, starts over")
            << Records{} << 4 << "切歌" << 0 << true << Records{} << 0 << 0;
        // Requests come before the end of the list: index 4 is the last and loop is off, yet
        // record 12 plays.
        QTest::newRow("a request at the end of the list still plays")
            << Records{12} << 4 << "切歌" << 0 << false << Records{} << 1 << 0;
        // 99 has no index, so it is taken off and counted, and the same step goes on to 13 at
        // index 2.
        QTest::newRow("a deleted record is dropped, the next request plays")
            << Records{99, 13} << 0 << "切歌" << 0 << false << Records{} << 2 << 1;
        // Both are dropped, and the playlist then goes from 1 to 2 as with an empty queue.
        QTest::newRow("only deleted records: the playlist goes on")
            << Records{98, 99} << 1 << "切歌" << 0 << false << Records{} << 2 << 2;
        // Record 11 is index 0, the song now playing, and that is no reason to pass over the
        // request.
        QTest::newRow("the song playing requested again plays again")
            << Records{11, 12} << 0 << "切歌" << 0 << false << Records{12} << 0 << 0;
        QTest::newRow("a duplicate plays twice") << Records{13, 13} << 0 << "切歌" << 0 << false
                                               << Records{13} << 2 << 0;
    }
    void operations()
    {
        QFETCH(Records, queue);
        QFETCH(int, playing);
        QFETCH(QString, operation);
        QFETCH(int, position);
        QFETCH(bool, loop);
        QFETCH(Records, queueAfter);
        QFETCH(int, playingAfter);
        QFETCH(int, dropped);

        // dropped is left out of the braces and keeps its default of 0.
        Room room{playing, RequestQueue(queue)};
        if (operation == "优先")
            room.queue.prioritize(position);
        else if (operation == "上移")
            room.queue.moveUp(position);
        else if (operation == "下移")
            room.queue.moveDown(position);
        else if (operation == "删除")
            room.queue.remove(position);
        else if (operation == "清空")
            room.queue.clear();
        else if (operation == "切歌")
            room.next(loop);
        QCOMPARE(room.queue.records(), queueAfter);
        QCOMPARE(room.playing, playingAfter);
        QCOMPARE(room.dropped, dropped);
    }

    // Requests are sung in request order, then the playlist goes on after the last
    // one sung, in table order.
    void requestsThenTableOrder()
    {
        Room room{0, RequestQueue({14, 12})};
        QList<int> sung;
        for (int song = 0; song < 4; ++song) {
            room.next(false);
            sung << room.playing;
        }
        // 14 and 12 give indexes 3 and 1. The playlist then goes on from 1, not from the 0 that
        // played before the requests, so 2 and 3 follow.
        QCOMPARE(sung, (QList<int>{3, 1, 2, 3}));
    }

    // A name from a phone, as it is kept and shown.
    void requestNames_data()
    {
        QTest::addColumn<QString>("given");
        QTest::addColumn<QString>("kept");
        QTest::newRow("as given") << "小明" << "小明";
        QTest::newRow("spaces at the ends") << "  小明 " << "小明";
        // One of them stands in the middle, so trimming the ends would not be enough.
        QTest::newRow("control characters") << QStringLiteral("小\u0007明\n\t") << "小明";
        QTest::newRow("direction marks") << QStringLiteral("\u202E小明\u200B") << "小明";
        QTest::newRow("markup stays text") << "<b>明</b>" << "<b>明</b>";
        QTest::newRow("cut at 20") << QString(25, u'啊') << QString(20, u'啊');
        // An emoji takes two UTF-16 units. 19 letters and one emoji are 20 characters in 21 units,
        // so the limit counts characters and the second emoji goes whole.
        QTest::newRow("a pair never split") << QString(19, u'a') + QStringLiteral("😀😀") << QString(19, u'a') + QStringLiteral("😀");
        QTest::newRow("an unpaired half") << QString(QChar(0xD800)) + "a" << "a";
        QTest::newRow("nothing left") << "\u0001\u0002" << "";
    }
    void requestNames()
    {
        QFETCH(QString, given);
        QFETCH(QString, kept);
        QCOMPARE(RequestName::cleaned(given), kept);
    }

    // Three actions in any 10 s: the fourth waits until the first is 10 s old; each
    // client counts alone.
    void rateLimit()
    {
        // The window is in milliseconds and the time is passed to each call, so the test does not
        // have to wait.
        RateLimit limit(3, 10000);
        for (const qint64 at : {0, 1000, 2000})
            QVERIFY(limit.allow("a", at));
        QVERIFY(!limit.allow("a", 9999));
        QVERIFY(limit.allow("b", 9999));
        // The action at 0 is now exactly 10 s old and has left the window. The refusal at 9999 was
        // not counted, or 1000, 2000 and 9999 would still fill it.
        QVERIFY(limit.allow("a", 10000));
        // 1000, 2000 and 10000 fill the window; at 11000 the first of them drops out.
        QVERIFY(!limit.allow("a", 10500));
        QVERIFY(limit.allow("a", 11000));
    }
};

QTEST_APPLESS_MAIN(TestRequestQueue)
#include "tst_requestqueue.moc"
