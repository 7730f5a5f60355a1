// A room brings its playlist and search index along with the library's changes, one
// step at a time, without reading the library whole: whatever the changes, the steps
// leave the rows and the index as reading the library afresh would.
#include "core/LibraryChanges.h"
#include "core/SongSearch.h"

#include <QMap>
#include <QRandomGenerator>
#include <QTest>

namespace {

// Makes the same song for the same arguments. The version goes into name and path and picks singer
// and language: version 1 gives 邓丽君 and 国语, version 0 gives 张学友 and 粤语. An edit can therefore
// change what a search by singer or language finds.
SongRecord song(qint64 record, int version)
{
    SongRecord made;
    made[SongRecord::Itemno] = SongRules::itemNumberText(int(record));
    made[SongRecord::Name] = QStringLiteral("%1-歌%2版%3.mpg").arg(made[SongRecord::Itemno]).arg(record).arg(version);
    made[SongRecord::Sing] = version % 2 ? QStringLiteral("邓丽君") : QStringLiteral("张学友");
    made[SongRecord::Language] = version % 3 ? QStringLiteral("国语") : QStringLiteral("粤语");
    made[SongRecord::Path] = QStringLiteral("/songs/%1-%2.mpg").arg(record).arg(version);
    return made;
}

// QMap iterates by ascending key, so the rows stand in order of record number; the edit steps have
// to arrive at this same order.
SongRows rowsOf(const QMap<qint64, SongRecord> &library)
{
    SongRows rows;
    for (auto it = library.cbegin(); it != library.cend(); ++it)
        rows.append(it.key(), (*it)[SongRecord::Name], (*it)[SongRecord::Path]);
    return rows;
}

// Entry i of the index is row i. That correspondence lets a single position address both when a
// step is applied.
SongSearch indexOf(const SongRows &rows, const QMap<qint64, SongRecord> &library)
{
    QList<SearchableSong> songs;
    for (qsizetype i = 0; i < rows.size(); ++i) {
        // On a const map, operator[] returns a copy, which this reference keeps alive for the rest
        // of the pass.
        const SongRecord &record = library[rows.rowId(i)];
        songs.append({record[SongRecord::Name], record[SongRecord::Sing], record[SongRecord::Language]});
    }
    SongSearch index;
    index.build(songs);
    return index;
}

// Turns the rows into plain pairs of record and "name|path", which QCOMPARE can compare.
QList<QPair<qint64, QString>> shown(const SongRows &rows)
{
    QList<QPair<qint64, QString>> lines;
    for (qsizetype i = 0; i < rows.size(); ++i)
        lines.append({rows.rowId(i), rows.name(i) + u'|' + rows.path(i)});
    return lines;
}

} // namespace

class TestLibraryChanges : public QObject {
    Q_OBJECT

private slots:
    // The log as a room reads it: each record once, as it is now; its own changes left
    // out; an emptied library wipes what came before it.
    void theLogIsReadAsWhatIsNow()
    {
        // An entry holds its sequence number, the record and the song as it became, or nullopt for
        // a removed one.
        const QList<LoggedChange> log = {
            {1, 5, song(5, 1)}, {2, 3, std::nullopt}, {3, 5, song(5, 2)}, {4, 7, song(7, 1)}, {5, 9, song(9, 1)},
        };
        // The predicate marks entry 4 as the room's own, so record 7 drops out, yet upTo still
        // reaches 5. The rest comes ordered by record, not by log position: 3 removed, 5 in its
        // second version, 9.
        const LibraryChanges changes = LibraryChanges::collapsed(log, [](qint64 seq) { return seq == 4; });
        QCOMPARE(changes.upTo, 5);
        QCOMPARE(changes.songs.size(), 3);
        QCOMPARE(changes.songs[0].record, 3);
        QVERIFY(!changes.songs[0].now);
        QCOMPARE(changes.songs[1].now, std::optional(song(5, 2)));
        QCOMPARE(changes.songs[2].record, 9);

        // Record 0 without a song stands for emptying the library. The change to record 5 before
        // it is gone, and record 11 after it stays. An empty function means no change is the
        // room's own.
        const LibraryChanges emptied =
            LibraryChanges::collapsed({{6, 5, song(5, 3)}, {7, 0, std::nullopt}, {8, 11, song(11, 1)}}, {});
        QVERIFY(emptied.emptied);
        QCOMPARE(emptied.songs.size(), 1);
        QCOMPARE(emptied.songs[0].record, 11);
    }

    // Random libraries and random changes: adds at the end and in gaps, edits, removes,
    // emptying, a record added and removed again, changes to records the room never had.
    void stepsLeaveWhatReadingAfreshWould_data()
    {
        QTest::addColumn<quint32>("seed");
        // The seeds are fixed, so a failing row fails the same way when run again.
        for (quint32 seed : {1u, 2u, 3u, 17u, 99u, 2026u})
            QTest::newRow(qPrintable(QStringLiteral("seed %1").arg(seed))) << seed;
    }
    void stepsLeaveWhatReadingAfreshWould()
    {
        QFETCH(quint32, seed);
        QRandomGenerator random(seed);
        QMap<qint64, SongRecord> library;
        // Only even records up to 400 can exist at first, and about a third of those are left out.
        // Later numbers run from 1 to 450, so they fall on rows, into gaps and past the end.
        for (qint64 record = 1; record <= 200; ++record)
            if (random.bounded(3) != 0)
                library.insert(record * 2, song(record * 2, 0));
        SongRows rows = rowsOf(library);
        SongSearch index = indexOf(rows, library);

        for (int round = 0; round < 30; ++round) {
            LibraryChanges changes;
            // Emptying comes before the round's other changes, so the songs touched below are what
            // the library holds afterwards.
            if (random.bounded(15) == 0) {
                changes.emptied = true;
                library.clear();
            }
            // Keeps the last state of a record only, in record order, as a collapsed log does: one
            // added and then removed in the same round ends as nullopt.
            QMap<qint64, std::optional<SongRecord>> touched;
            const int count = 1 + int(random.bounded(12));
            for (int i = 0; i < count; ++i) {
                const qint64 record = 1 + random.bounded(450);
                const int what = int(random.bounded(3));
                if (what == 0) {
                    library.remove(record);
                    touched.insert(record, std::nullopt);
                } else {
                    // A round makes at most 12 changes, so these versions do not repeat: round 2,
                    // change 5 gives 205.
                    library.insert(record, song(record, round * 100 + i));
                    touched.insert(record, library[record]);
                }
            }
            for (auto it = touched.cbegin(); it != touched.cend(); ++it)
                changes.songs.append({it.key(), it.value()});

            // A position in a step counts from the state the earlier steps left, so the steps must
            // be applied in the order given, to rows and index alike.
            for (const PlaylistEdit &step : playlistEdits(rows, changes)) {
                takeEdit(rows, step);
                const SearchableSong searchable{step.song[SongRecord::Name], step.song[SongRecord::Sing],
                                                step.song[SongRecord::Language]};
                switch (step.kind) {
                case PlaylistEdit::Kind::Clear: index = SongSearch(); break;
                case PlaylistEdit::Kind::Remove: index.removeAt(step.at); break;
                case PlaylistEdit::Kind::Replace: index.replaceAt(step.at, searchable); break;
                case PlaylistEdit::Kind::Insert: index.insertAt(step.at, searchable); break;
                }
            }
            // Rows and index carry over from round to round, while these are built anew; comparing
            // each round shows a drift in the round that caused it.
            const SongRows afresh = rowsOf(library);
            QCOMPARE(shown(rows), shown(afresh));
            const SongSearch built = indexOf(afresh, library);
            QCOMPARE(index.size(), built.size());
            // The queries reach different fields: pinyin initials of the two singers, text and
            // pinyin from the name, the language, and an item number.
            for (const QString &query : QStringList{"dlj", "zxy", "歌1", "语:粤", "00012", "ge", "版3"})
                QCOMPARE(index.find(query), built.find(query));
            for (int entry = 0; entry < built.size(); entry += 7) {
                QCOMPARE(index.singerOf(entry), built.singerOf(entry));
                QCOMPARE(index.languageAt(entry), built.languageAt(entry));
            }
        }
    }
};

QTEST_APPLESS_MAIN(TestLibraryChanges)
#include "tst_librarychanges.moc"
