// The playlist's rows: changes land on the right row, texts of other rows stay whole
// after a row's text is replaced by a longer or shorter one, and a copy taken before a
// change (the playlist while the song manager edits the table) keeps what it had, and
// a path comes back whole from the parts it is kept in.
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

    // A path is kept as its folder and what its file name does not share with the row's
    // name: every kind of path comes back whole, from QString or from SQLite's UTF-8.
    void pathsKeptInParts_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("path");
        QTest::newRow("file name at the end of the name") << "00001-歌1.mp3" << "/songs/歌1.mp3";
        QTest::newRow("nothing shared") << "月亮代表我的心" << "/songs/月亮代表我的心.mpg";
        QTest::newRow("all of the name") << "歌.mp3" << "/songs/歌.mp3";
        QTest::newRow("more than the name") << "1.mp3" << "/songs/01.mp3";
        QTest::newRow("Windows folders") << "00002-甲.vob" << "D:\\KTV\\国语\\甲.vob";
        QTest::newRow("no folder") << "00003-乙.mp3" << "乙.mp3";
        QTest::newRow("folder only") << "00004-丙" << "/songs/";
        // 孌 and 歌 end in the same two bytes of UTF-8: what is shared starts at ".mp3".
        QTest::newRow("a character's last bytes alike") << "孌.mp3" << "/a/歌.mp3";
        QTest::newRow("four-byte characters") << "00005-𠀀𠀁.mp3" << "/𠀀/𠀁.mp3";
        QTest::newRow("empty") << "" << "";
    }
    void pathsKeptInParts()
    {
        QFETCH(QString, name);
        QFETCH(QString, path);
        SongRows fromText, fromUtf8;
        for (SongRows *rows : {&fromText, &fromUtf8}) {
            // Other rows around it, in the same folders and not.
            rows->append(1, u"00009-x.mp3", u"/songs/x.mp3");
            if (rows == &fromText)
                rows->append(2, name, path);
            else
                rows->appendUtf8(2, name.toUtf8(), path.toUtf8());
            rows->append(3, u"00010-y.mp3", u"/other/y.mp3");
            QCOMPARE(rows->name(1), name);
            QCOMPARE(rows->path(1), path);
            QCOMPARE(rows->indexOfName(name), 1);
            QCOMPARE(rows->indexOfPath(path), 1);
            QCOMPARE(rows->path(0), u"/songs/x.mp3");
            QCOMPARE(rows->path(2), u"/other/y.mp3");
            QCOMPARE(rows->nameCharacters(), 22 + name.size());
        }
        QCOMPARE(describe(fromUtf8), describe(fromText));
    }

    // Text from SQLite that is not UTF-8 is shown as it decodes, and what is shown is found.
    void bytesThatAreNotUtf8AreFoundAsShown()
    {
        SongRows rows;
        rows.append(1, u"00009-x.mp3", u"/songs/x.mp3");
        rows.appendUtf8(2, "00001-\xb8\xe8.mp3", "/songs/\xc0\xaf\xb8\xe8.mp3");
        const QString name = rows.name(1);
        const QString path = rows.path(1);
        QCOMPARE(name, QString::fromUtf8("00001-\xb8\xe8.mp3"));
        QCOMPARE(path, QString::fromUtf8("/songs/\xc0\xaf\xb8\xe8.mp3"));
        QCOMPARE(rows.indexOfName(name), 1);
        QCOMPARE(rows.indexOfPath(path), 1);
    }

    // Past the folders kept, a path keeps its folder itself.
    void manyFolders()
    {
        constexpr int folders = 20000;
        SongRows rows;
        for (int i = 0; i < folders; ++i)
            rows.append(i, QStringLiteral("%1-歌.mp3").arg(i), QStringLiteral("/songs/%1/歌.mp3").arg(i));
        rows.append(folders, u"新.mp3", u"/songs/7/新.mp3"); // a folder kept
        for (const int i : {0, 16382, 16383, folders - 1, folders}) {
            const QString path = i == folders ? QStringLiteral("/songs/7/新.mp3") : QStringLiteral("/songs/%1/歌.mp3").arg(i);
            QCOMPARE(rows.path(i), path);
            QCOMPARE(rows.indexOfPath(path), i);
        }
        QCOMPARE(rows.indexOfPath(u"/songs/20000/歌.mp3"), -1);
        QCOMPARE(rows.indexOfPath(u"/songs/1/歌.mp"), -1);
    }
};

QTEST_APPLESS_MAIN(TestSongRows)
#include "tst_songrows.moc"
