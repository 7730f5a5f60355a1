// The playlist's rows: changes land on the right row, texts of other rows stay whole
// after a row's text is replaced by a longer or shorter one, and a copy taken before a
// change (the playlist while the song manager edits the table) keeps what it had.
#include "core/SongRows.h"

#include <QTest>


namespace {
QString describe(const SongRows &rows)
{
    QStringList lines;
    for (qsizetype i = 0; i < rows.size(); ++i)
        lines << QStringLiteral("%1 %2 %3").arg(rows.rowId(i)).arg(rows.name(i)).arg(rows.path(i));
    return lines.join(u'|');
}
} // namespace

class TestSongRows : public QObject {
    Q_OBJECT
private slots:
    void changes_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<QString>("after");
        QTest::newRow("nothing") << "" << "1 00001-甲.mp3 /a/甲.mp3|2 00002-乙.wav /b/乙.wav|3 00003-丙.mp3 /丙.mp3";
        QTest::newRow("replace the first, longer")
            << "replace0" << "1 00001-很长很长的歌名.mp3 /很长/很长的歌名.mp3|2 00002-乙.wav /b/乙.wav|3 00003-丙.mp3 /丙.mp3";
        QTest::newRow("replace the last, empty") << "replace2" << "1 00001-甲.mp3 /a/甲.mp3|2 00002-乙.wav /b/乙.wav|3  ";
        QTest::newRow("remove the middle") << "remove1" << "1 00001-甲.mp3 /a/甲.mp3|3 00003-丙.mp3 /丙.mp3";
        QTest::newRow("append after a removal")
            << "remove0,append" << "2 00002-乙.wav /b/乙.wav|3 00003-丙.mp3 /丙.mp3|9 00009-新.mp3 /新.mp3";
        QTest::newRow("clear") << "clear" << "";
    }
    void changes()
    {
        QFETCH(QString, change);
        QFETCH(QString, after);
        SongRows rows;
        rows.append(1, u"00001-甲.mp3", u"/a/甲.mp3");
        rows.append(2, u"00002-乙.wav", u"/b/乙.wav");
        rows.append(3, u"00003-丙.mp3", u"/丙.mp3");
        const SongRows before = rows;
        const QString original = describe(rows);
        for (const QString &step : change.split(u',', Qt::SkipEmptyParts)) {
            if (step == "replace0")
                rows.replace(0, 1, u"00001-很长很长的歌名.mp3", u"/很长/很长的歌名.mp3");
            else if (step == "replace2")
                rows.replace(2, 3, {}, {});
            else if (step.startsWith("remove"))
                rows.removeAt(step.mid(6).toInt());
            else if (step == "append")
                rows.append(9, u"00009-新.mp3", u"/新.mp3");
            else if (step == "clear")
                rows.clear();
        }
        QCOMPARE(describe(rows), after);
        QCOMPARE(describe(before), original);
        QCOMPARE(rows.records().size(), rows.size());
    }

    void lookups()
    {
        SongRows rows;
        rows.append(7, u"00001-a.mp3", u"/m/a.mp3");
        rows.append(8, u"00002-b.mp3", u"/m/b.mp3");
        rows.replace(0, 7, u"00001-c.mp3", u"/m/c.mp3");
        QCOMPARE(rows.indexOfRecord(8), 1);
        QCOMPARE(rows.indexOfRecord(9), -1);
        QCOMPARE(rows.path(0), u"/m/c.mp3"); // replaced
        QCOMPARE(rows.records(), (QList<qint64>{7, 8}));
    }
};

QTEST_APPLESS_MAIN(TestSongRows)
#include "tst_songrows.moc"
