/*
 * Checks the rules for playing songs: time display, the step to the next entry, kinds of file,
 * lyrics encoding, the choice of the accompaniment track and when a song counts as sung. Most
 * rules are called as plain functions on the values of a row. The SungMeter keeps state between
 * calls, so its test makes a new one per row and feeds it positions in order. The cdg rules learn
 * from a callback which files exist, so the rows need no files on disk.
 */
#include "core/FileFilter.h"
#include "core/LyricsText.h"
#include "core/PathRules.h"
#include "core/PlaylistAdvance.h"
#include "core/ScanRules.h"
#include "core/SungMeter.h"
#include "core/TimeText.h"
#include "core/VocalTitles.h"

#include <QStringEncoder>
#include <QTest>

class TestPlaybackRules : public QObject {
    Q_OBJECT
private slots:
    void timeText_data()
    {
        QTest::addColumn<int>("length");
        QTest::addColumn<int>("position");
        QTest::addColumn<QString>("text");
        // Both numbers count 30 units to a second: 150 / 30 is 5 s, and 45 / 30 is 1.5, cut to 1.
        QTest::newRow("5 s at 1 s") << 150 << 45 << " 歌曲时间 00:05  播放时间 00:01";
        QTest::newRow("shorter than a second") << 29 << 0 << " 歌曲时间 00:00  播放时间 00:00";
        QTest::newRow("exactly a minute") << 1800 << 1800 << " 歌曲时间 01:00  播放时间 01:00";
        // 1799 / 30 is 59.97 and 59 / 30 is 1.97; rounding would show a second that is not yet
        // full.
        QTest::newRow("seconds truncate") << 1799 << 59 << " 歌曲时间 00:59  播放时间 00:01";
        // Minutes run on past 59, as there is no field for hours: 3725 s is 62 * 60 + 5.
        QTest::newRow("over an hour") << 30 * 3725 << 30 * 61 << " 歌曲时间 62:05  播放时间 01:01";
    }
    void timeText()
    {
        QFETCH(int, length);
        QFETCH(int, position);
        QFETCH(QString, text);
        QCOMPARE(showTimesText(length, position), text);
    }

    void nextEntry_data()
    {
        QTest::addColumn<int>("playIndex");
        QTest::addColumn<QString>("currentFile");
        QTest::addColumn<int>("count");
        QTest::addColumn<bool>("loop");
        QTest::addColumn<int>("nextIndex");
        QTest::addColumn<QString>("nextFile");
        QTest::addColumn<bool>("start");
        QTest::newRow("middle") << 0 << "/m/0" << 3 << false << 1 << "/m/1" << true;
        // Past the end the index equals the count, 3, the file is empty and start is false, so
        // nothing plays.
        QTest::newRow("last, loop off") << 2 << "/m/2" << 3 << false << 3 << "" << false;
        QTest::newRow("last, loop on wraps") << 2 << "/m/2" << 3 << true << 0 << "/m/0" << true;
        // -1 + 1 is 0, so the list begins at its top, whatever file is current.
        QTest::newRow("no selection yet") << -1 << "/m/x" << 3 << false << 0 << "/m/0" << true;
        // There is no entry to wrap to, so the index and the opened file are kept and nothing
        // starts.
        QTest::newRow("empty list, loop on, file from the open button")
            << 0 << "/picked.mp3" << 0 << true << 0 << "/picked.mp3" << false;
        // 7 is past the end of 3 entries and wraps to 0 like the last one does.
        QTest::newRow("index past a shrunk list, loop on")
            << 7 << "/m/7" << 3 << true << 0 << "/m/0" << true;
    }
    void nextEntry()
    {
        QFETCH(int, playIndex);
        QFETCH(QString, currentFile);
        QFETCH(int, count);
        QFETCH(bool, loop);
        QFETCH(int, nextIndex);
        QFETCH(QString, nextFile);
        QFETCH(bool, start);
        QStringList paths;
        for (int i = 0; i < count; ++i)
            paths.append(QStringLiteral("/m/%1").arg(i));
        // The :: is needed: inside this class the plain name finds the slot, which hides the
        // function under test.
        const PlaylistStep step = ::nextEntry(playIndex, currentFile, PlaylistPaths::of(paths), loop);
        QCOMPARE(step.playIndex, nextIndex);
        QCOMPARE(step.currentFile, nextFile);
        QCOMPARE(step.start, start);
    }

    void videoFiles_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("video");
        QTest::newRow("dat") << "/v/a.DAT" << true;
        QTest::newRow("mpeg") << "/v/a.mpeg" << true;
        QTest::newRow("avi") << "/v/a.Avi" << true;
        QTest::newRow("mp4") << "/v/a.mp4" << true;
        QTest::newRow("mkv") << "/v/a.mkv" << true;
        QTest::newRow("cdg") << "/v/a.CDG" << true;
        QTest::newRow("wav") << "/v/a.wav" << false;
        QTest::newRow("mp3") << "/v/a.mp3" << false;
        // The extension is sought after the last slash, or the folder's .avi would make this file
        // a video.
        QTest::newRow("dot in directory only") << "/v.avi/a" << false;
        QTest::newRow("other") << "/v/a.txt" << false;
    }
    // The sound of a ".cdg" song beside it, and the sound the scan leaves to the ".cdg".
    void cdgSound_data()
    {
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<QString>("graphics");
        QTest::addColumn<QString>("sound"); // the sound the graphics play with
        QTest::newRow("mp3") << QStringList{"/k/a.cdg", "/k/a.mp3"} << "/k/a.cdg" << "/k/a.mp3";
        // The mp3 wins although the wav comes first in the list. The wav is then not the sound of
        // the cdg, and isCdgSound must deny it.
        QTest::newRow("mp3 before wav") << QStringList{"/k/a.cdg", "/k/a.wav", "/k/a.mp3"} << "/k/a.cdg" << "/k/a.mp3";
        // The callback compares case, so the rule has to ask for .MP3 in capitals to find this
        // file.
        QTest::newRow("upper case") << QStringList{"/k/A.CDG", "/k/A.MP3"} << "/k/A.CDG" << "/k/A.MP3";
        QTest::newRow("flac") << QStringList{"/k/a.cdg", "/k/a.flac"} << "/k/a.cdg" << "/k/a.flac";
        QTest::newRow("no sound") << QStringList{"/k/a.cdg", "/k/b.mp3"} << "/k/a.cdg" << "";
        // Beside an mp4 the mp3 is a song of its own, although the base names are the same.
        QTest::newRow("no cdg") << QStringList{"/k/a.mp4", "/k/a.mp3"} << "/k/a.mp4" << "";
    }
    void cdgSound()
    {
        QFETCH(QStringList, files);
        QFETCH(QString, graphics);
        QFETCH(QString, sound);
        const auto exists = [&files](const QString &path) { return files.contains(path); };
        QCOMPARE(PathRules::cdgAudioFor(graphics, exists), sound);
        // The two rules must agree. A sound picked for the graphics but not claimed here would be
        // scanned as a second song, and one claimed but not picked would be missing from both.
        for (const QString &file : files)
            QCOMPARE(ScanRules::isCdgSound(file, exists), file == sound && !sound.isEmpty());
    }

    // Lyrics files as UTF-8: UTF-8 stays as it is, GBK is read as GB18030.
    void lyricsText_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("utf8");
        QTest::addColumn<QString>("text");
        const QString line = QStringLiteral("[00:01.00]月亮代表我的心");
        QTest::newRow("UTF-8") << line.toUtf8() << true << line;
        // asUtf8 leaves the mark in place; it is QString::fromUtf8 that drops it, hence the text
        // without one.
        QTest::newRow("UTF-8 with a BOM") << QByteArray("\xEF\xBB\xBF") + line.toUtf8() << true << line;
        // GB18030 contains GBK and gives these characters the same bytes, so this is a GBK file
        // too.
        QTest::newRow("GBK") << QByteArray(QStringEncoder("GB18030").encode(line)) << false << line;
        QTest::newRow("ASCII") << QByteArray("[00:01.00]la la") << true << QStringLiteral("[00:01.00]la la");
        QTest::newRow("empty") << QByteArray() << true << QString();
    }
    void lyricsText()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, utf8);
        QFETCH(QString, text);
        QCOMPARE(LyricsText::isUtf8(bytes), utf8);
        QCOMPARE(QString::fromUtf8(LyricsText::asUtf8(bytes)), text);
        // The decoded text looks the same with or without a byte order mark, so the bytes are
        // compared as well.
        if (utf8)
            QCOMPARE(LyricsText::asUtf8(bytes), bytes); // left as it is
    }

    void accompanimentByTitles_data()
    {
        QTest::addColumn<QStringList>("titles");
        QTest::addColumn<int>("accompaniment");
        // The result is the index of the accompaniment among the titles, or -1 when they do not
        // settle it.
        QTest::newRow("原唱, 伴唱") << QStringList{"原唱", "伴唱"} << 1;
        QTest::newRow("伴奏 first") << QStringList{"伴奏", "原唱"} << 0;
        QTest::newRow("English") << QStringList{"Vocal", "Instrumental"} << 1;
        QTest::newRow("karaoke among three") << QStringList{"Vocal", "Commentary", "Karaoke"} << 2;
        // Title 1 is the vocal, so the other of the two must be the accompaniment, though it has
        // no title.
        QTest::newRow("only the vocal named") << QStringList{"", "原唱"} << 0;
        // "Off Vocal" contains "Vocal", so a plain search for that word would take the
        // accompaniment for the singer's track.
        QTest::newRow("off vocal is no vocal") << QStringList{"Off Vocal", "Main"} << 0;
        QTest::newRow("no titles") << QStringList{"", ""} << -1;
        // Two candidates leave no ground for a choice, and the same goes for the two vocals in the
        // next row.
        QTest::newRow("two accompaniments") << QStringList{"伴唱", "伴奏"} << -1;
        QTest::newRow("both vocal") << QStringList{"vocal", "原唱"} << -1;
    }
    void accompanimentByTitles()
    {
        QFETCH(QStringList, titles);
        QFETCH(int, accompaniment);
        QCOMPARE(accompanimentTrack(titles), accompaniment);
    }

    void videoFiles()
    {
        QFETCH(QString, path);
        QFETCH(bool, video);
        QCOMPARE(PathRules::isVideoFile(path), video);
    }

    void paths_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QString>("asMpeg");
        QTest::newRow("plain") << "/a/b/c.dat" << "c.dat" << "/a/b/c.mpeg";
        QTest::newRow("two dots") << "/a/b.c.DAT" << "b.c.DAT" << "/a/b.c.mpeg";
        // The file name has no dot, so the extension is appended; cutting at the last dot of the
        // path would destroy the folder name.
        QTest::newRow("dot in directory") << "/a.b/c" << "c" << "/a.b/c.mpeg";
        QTest::newRow("chinese") << "/歌/月亮.dat" << "月亮.dat" << "/歌/月亮.mpeg";
    }
    void paths()
    {
        QFETCH(QString, path);
        QFETCH(QString, fileName);
        QFETCH(QString, asMpeg);
        QCOMPARE(PathRules::fileNamePart(path), fileName);
        QCOMPARE(PathRules::replaceExtension(path, ".mpeg"), asMpeg);
    }

    // Positions in seconds, one tick each; a negative one is a seek to there. The song
    // counts as sung at the tick named, or never (-1).
    void sungCountsOnce_data()
    {
        QTest::addColumn<int>("lengthS");
        QTest::addColumn<QList<int>>("ticks");
        QTest::addColumn<int>("sungAt");
        // Position s sits at index s - from, which is how the expected indexes below are worked
        // out.
        const auto everySecond = [](int from, int to) {
            QList<int> ticks;
            for (int s = from; s <= to; ++s)
                ticks << s;
            return ticks;
        };
        // Index 59 holds position 60, a full minute. Half of 240 s would be 120, so the minute is
        // reached first.
        QTest::newRow("a long song: a minute heard") << 240 << everySecond(1, 70) << 59;
        // Half of 40 s is 20, which is the position at index 19.
        QTest::newRow("a short song: half of it") << 40 << everySecond(1, 40) << 19;
        QTest::newRow("skipped after a verse") << 240 << everySecond(1, 30) << -1;
        // The position gets to 202, yet 4 s were heard: 2 before the seek and 2 after it.
        QTest::newRow("a seek is not heard") << 240 << (QList<int>{1, 2, -200, 201, 202}) << -1;
        // Indexes 0 to 29 give 30 s, index 30 is the seek, and positions 101 to 130 at indexes 31
        // to 60 give the other 30.
        QTest::newRow("heard before and after a seek")
            << 240 << (everySecond(1, 30) + QList<int>{-100} + everySecond(101, 140)) << 60;
        // Steps of 2 s count in full. From 7 on, position p sits at index p - 4, so 60 is reached
        // at 56.
        QTest::newRow("a late tick still plays on") << 240 << (QList<int>{2, 4, 6} + everySecond(7, 70)) << 56;
        // Half of an unknown length would be 0 and count the song at once, so the minute alone
        // decides.
        QTest::newRow("length unknown: a minute") << 0 << everySecond(1, 70) << 59;
    }
    void sungCountsOnce()
    {
        QFETCH(int, lengthS);
        QFETCH(QList<int>, ticks);
        QFETCH(int, sungAt);
        constexpr int PerSecond = SungMeter::UnitsPerSecond;
        SungMeter meter;
        meter.start(0);
        int counted = -1;
        for (int i = 0; i < ticks.size(); ++i) {
            if (ticks[i] < 0) {
                // Gives the meter a new place to measure from: after a seek to 100, the tick at
                // 101 adds one second and not the distance jumped.
                meter.jumped(-ticks[i] * PerSecond);
                continue;
            }
            // The loop runs on after a hit, so that a second one in the same song would be
            // noticed.
            if (meter.reached(ticks[i] * PerSecond, lengthS * PerSecond)) {
                QCOMPARE(counted, -1); // once only
                counted = i;
            }
        }
        QCOMPARE(counted, sungAt);
    }

    void openDialogFilter()
    {
        // The input is label|patterns pairs, themselves joined by |. A label is copied as it
        // stands; its patterns go in brackets with spaces for semicolons, and ;; parts the pairs,
        // the form Qt's file dialogs take.
        QCOMPARE(dialogFilter("*.avi;*.dat;*.mpeg;*.wav;*mp3|*.avi;*.dat;*.mpeg;*.wav;*.mp3|*.*|*.*"),
                 QStringLiteral("*.avi;*.dat;*.mpeg;*.wav;*mp3 (*.avi *.dat *.mpeg *.wav *.mp3);;"
                                "*.* (*.*)"));
    }
};

QTEST_APPLESS_MAIN(TestPlaybackRules)
#include "tst_playbackrules.moc"
