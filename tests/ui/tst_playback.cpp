// The main window's transport, auto-advance and time display, with real libmpv playing
// generated media.
#include "core/SongRecord.h"
#include "desktop/ErrorBox.h"
#include "library/Library.h"
#include "library/MediaReach.h"
#include "session/PlaybackSession.h"
#include "tests/support/BadMedia.h"
#include "tests/support/MediaFixtures.h"
#include "tests/support/ScriptedDialogs.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/TestSupport.h"
#include "tests/support/Waits.h"
#include "ui/MainWindow.h"
#include "ui/PlaybackErrors.h"
#include "ui/PlaylistBox.h"
#include "ui/SkinStatusBar.h"
#include "ui/SongManager.h"
#include "ui/Windows.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QSignalSpy>
#include <QTest>

#include <memory>

// Drives the main window as a user would, by clicks, double-clicks and scripted dialogs, and
// checks the device, the session state and what the window shows. Most tests fill the playlist
// with setPlaylist() or from the library, start an entry with selectAndDoubleClick(), jump to its
// end with runToEnd() and then call Timer1Timer() by hand, so that the advance happens at a known
// moment. The playlist is two parallel lists, "sb" for names and "sing" for paths, which have to
// stay in step. Each test gets a new ShownPlayer, and the library is emptied after each one.
class TestPlayback : public QObject {
    Q_OBJECT
    TestEnvironment m_env;
    // Declared before the player, and so destroyed after it: the files outlive whatever plays
    // them.
    MediaFixtures m_media;
    // Supplies the entries that cannot be played, for the unattended loop.
    BadMedia m_bad;
    std::unique_ptr<ShownPlayer> m_player;

    // What the automatic advance noted as not playable.
    QStringList skipped() const
    {
        // Kept apart from `m_player->errors`, which collects the error boxes: a failure during an
        // automatic advance is listed here, while one after a user's own action shows a box.
        return part<PlaybackErrorsWindow>(mainform, "playbackErrors")->lines();
    }

    // Looked up on each call, so no reference is held from one test to the next.
    MediaDevice &device() { return *part<MediaDevice>(Windows::session(), "MediaPlayer1"); }
    PlaylistBox *playlist() { return control<PlaylistBox>(mainform, "sb"); }
    SkinStatusBar *statusBar() { return control<SkinStatusBar>(mainform, "st"); }

    // The files of the library's table, in table order.
    static QStringList tablePaths()
    {
        // Reads the rows the open table holds, not the playlist, so tests can see what a scan
        // stored.
        const SongRows &rows = Windows::library()->tableRows();
        QStringList paths;
        for (qsizetype row = 0; row < rows.size(); ++row)
            paths.append(rows.path(row));
        return paths;
    }

    // Fills the playlist as the library would.
    void setPlaylist(const QStringList &paths)
    {
        // Fills both lists in the same order, so that row n of the names belongs to row n of the
        // paths. The library itself gets no songs, which is why the status bar counts " 共0首" in
        // tests that use this.
        playlist()->clear();
        control<PlaylistBox>(mainform, "sing")->clear();
        for (const QString &path : paths) {
            playlist()->addItem(QFileInfo(path).fileName());
            control<PlaylistBox>(mainform, "sing")->addItem(path);
        }
    }

    void selectAndDoubleClick(int row)
    {
        playlist()->setCurrentRow(row);
        // Sends a real mouse event to the middle of the entry, so the list's own event handling is
        // tested along with the handler. The row has to be in view for the point to hit it.
        const QRect item = playlist()->entryRect(row);
        QTest::mouseDClick(playlist()->viewport(), Qt::LeftButton, {}, item.center());
    }

    // The medium stands at its end, as after playing it through.
    void runToEnd()
    {
        // Jumps to the end without starting another entry; the tests call the tick afterwards to
        // make the advance.
        device().next();
        QCOMPARE(device().position(), device().length());
    }

    QString copyOf(MediaFixtures::Kind kind, const QString &name)
    {
        // The copy lies in the fixtures' folder under a name of its own, so a test may rename or
        // truncate it without harm to the shared file.
        const QString target = QDir(m_media.directory()).filePath(name);
        // QFile::copy() does not overwrite, so a copy left by an earlier test has to go first.
        QFile::remove(target);
        // An empty path tells the caller that the copy failed.
        if (!QFile::copy(m_media.path(kind), target))
            return {};
        return target;
    }

private slots:
    void initTestCase()
    {
        // Comes before the first init(), so the player finds the configuration when it is built.
        m_env.writeMpvConfig(TestEnvironment::nullAudioConfig());
        // Generates the shared files once. A failure here skips the tests rather than failing them
        // one by one.
        for (auto kind : {MediaFixtures::Avi, MediaFixtures::Mpeg, MediaFixtures::Dat,
                          MediaFixtures::Wav, MediaFixtures::Mp3})
            QVERIFY(!m_media.path(kind).isEmpty());
    }

    void init()
    {
        m_player = std::make_unique<ShownPlayer>();
    }

    void cleanup()
    {
        Windows::library()->emptyLibrary(); // every test starts with an empty library
        m_player.reset();
    }

    void openButtonPlaysTheChosenFile_data()
    {
        // The enum travels through the data table as an int and is cast back in the test.
        QTest::addColumn<int>("kind");
        // Whether the kind has a picture: the three video kinds show the video area and the two
        // sound kinds hide it.
        QTest::addColumn<bool>("videoArea");
        QTest::newRow("avi") << int(MediaFixtures::Avi) << true;
        QTest::newRow("mpeg") << int(MediaFixtures::Mpeg) << true;
        QTest::newRow("dat") << int(MediaFixtures::Dat) << true;
        QTest::newRow("wav") << int(MediaFixtures::Wav) << false;
        QTest::newRow("mp3") << int(MediaFixtures::Mp3) << false;
    }
    void openButtonPlaysTheChosenFile()
    {
        QFETCH(int, kind);
        QFETCH(bool, videoArea);
        const QString file = m_media.path(MediaFixtures::Kind(kind));
        // Queued before the click, which asks for the file at once.
        m_player->dialogs.openAnswers = {file};
        click(mainform, "b1");
        QCOMPARE(m_player->errors, QStringList());
        // One element in the list means that the dialog was opened once, with exactly this filter
        // text.
        QCOMPARE(m_player->dialogs.openFilters,
                 QStringList{"*.avi;*.dat;*.mpeg;*.wav;*mp3|*.avi;*.dat;*.mpeg;*.wav;*.mp3|"
                             "所有可播放的文件|*.dat;*.mp3;*.avi;*.mpeg;*.wav;*.mpg;*.vob;*.mkv;*.mp4;*.ts;*.m2ts;*.wmv;*.flv;*.m4a;*.flac;*.ogg;*.cdg|*.*|*.*"});
        QCOMPARE(device().mode(), MediaDevice::Mode::Playing);
        QVERIFY(Windows::session()->isTracking());
        QCOMPARE(control<QWidget>(mainform, "PaintBox1")->isVisibleTo(mainform), videoArea);
        // The slider counts in the device's own units, so its value can be used as a position
        // without conversion.
        QCOMPARE(control<QSlider>(mainform, "sb1")->maximum(), device().length());
        // Opening a file enables these buttons; openButtonCancelledDoesNothing() shows that b2 is
        // disabled before.
        for (const char *button : {"b2", "b3", "b4", "b5", "b6", "b7", "b8", "b10"})
            QVERIFY2(control<QPushButton>(mainform, button)->isEnabled(), button);
        // Waits for movement, because Playing alone does not show that the medium advances.
        QTRY_VERIFY(device().position() > 0);
        // A file chosen here shows no song details.
        QCOMPARE(statusBar()->panelText(1), QString());
        // The tick writes the times, so it is called here instead of waited for. The last digit of
        // the seconds is left out, as it depends on the file.
        Windows::session()->Timer1Timer();
        QVERIFY(statusBar()->panelText(2).startsWith(QStringLiteral(" 歌曲时间 00:0")));
    }

    void openButtonCancelledDoesNothing()
    {
        // No open answer is scripted, which counts as a cancelled dialog.
        click(mainform, "b1");
        QVERIFY(!device().isOpen());
        QVERIFY(!control<QPushButton>(mainform, "b2")->isEnabled());
        QVERIFY(m_player->errors.isEmpty());
    }

    void openButtonReportsAnUnplayableFile_data()
    {
        QTest::addColumn<int>("kind");
        QTest::newRow("garbage") << int(MediaFixtures::Garbage);
        QTest::newRow("missing") << int(MediaFixtures::Missing);
    }
    void openButtonReportsAnUnplayableFile()
    {
        QFETCH(int, kind);
        // A good file plays first, so that the test can see what the failed one does to it.
        m_player->dialogs.openAnswers = {m_media.path(MediaFixtures::Avi)};
        click(mainform, "b1");
        QVERIFY(device().isOpen());

        const QString bad = m_media.path(MediaFixtures::Kind(kind));
        m_player->dialogs.openAnswers = {bad};
        click(mainform, "b1");
        // The message has to name the file that failed, not the one that was playing.
        QCOMPARE(m_player->errors.size(), 1);
        QVERIFY2(m_player->errors.first().contains(QFileInfo(bad).fileName()), qPrintable(m_player->errors.first()));
        QVERIFY(!device().isOpen());              // the previous medium is closed
        // The video area is shown for the new .avi name, and the tick kept its state.
        QVERIFY(control<QWidget>(mainform, "PaintBox1")->isVisibleTo(mainform));
        QVERIFY(Windows::session()->isTracking());
        // The next tick finds nothing open and stops quietly.
        Windows::session()->Timer1Timer();
        // The tick that finds nothing open stops the timer and adds no second error.
        QVERIFY(!Windows::session()->isTracking());
        QCOMPARE(m_player->errors.size(), 1);
    }

    // Another player removes a song before the one that plays and adds one: the playlist
    // takes the two changes one by one, without reading the library whole, and the
    // advance goes on from the song that plays.
    void anotherPlayersChangeKeepsThePlayingSong()
    {
        // The middle song will play, so that there is one song before it to remove and one after
        // it to advance to.
        const QStringList files = {m_media.path(MediaFixtures::Wav), m_media.path(MediaFixtures::Mp3),
                                   m_media.path(MediaFixtures::Avi)};
        for (const QString &file : files)
            storeSong(*Windows::library(), file);
        Windows::library()->LoadPlaylist();
        selectAndDoubleClick(1);
        QCOMPARE(device().fileName(), files[1]);

        // The spies are set up before the other player writes, so no signal is missed.
        QSignalSpy heard(Windows::library(), &Library::changedElsewhere);
        QSignalSpy followed(Windows::library(), &Library::playlistFollowed);
        QSignalSpy reloaded(Windows::library(), &Library::playlistLoaded);
        // What the playlist shows when the window hears of the change: still the old rows.
        QString firstAtNotice;
        // Context object of the connection below. It ends the connection when the test returns,
        // before the captured string is gone.
        QObject listener;
        connect(Windows::library(), &Library::changedElsewhere, &listener,
                [&] { firstAtNotice = playlist()->text(0); });
        const QString firstBefore = playlist()->text(0);
        {
            // A second Library on the same data acts as the other player. The block ends its life
            // before the waiting starts.
            Library otherPlayer;
            otherPlayer.openTable();
            otherPlayer.firstRecord();
            otherPlayer.removeCurrentRecord();
            storeSong(otherPlayer, m_media.path(MediaFixtures::Mpeg));
        }
        // Runs the event loop until the notice arrives.
        QVERIFY(heard.wait(Waits::eventMs));
        // The notice comes before the playlist is touched, so listeners still see the old rows.
        QCOMPARE(firstAtNotice, firstBefore);
        QTRY_VERIFY_WITH_TIMEOUT(followed.count() > 0, Waits::eventMs);
        // Both changes in one, when the second came before the first was read.
        QTRY_COMPARE_WITH_TIMEOUT(playlist()->count(), 3, Waits::eventMs);
        // No full reload took place: both changes were applied to the list as it stood.
        QCOMPARE(reloaded.count(), 0);
        // The count is 3 before and after the change (3 - 1 + 1), so the changed first line is
        // what tells the new list from the old.
        QVERIFY(playlist()->text(0) != firstBefore);
        QCOMPARE(playlist()->count(), 3);
        // The playing song was entry 1 and moved up to 0 when the one before it was removed.
        QCOMPARE(Windows::session()->playerState().PlayIndex, 0);
        QCOMPARE(playlist()->selectedRow(), 0); // the selection stays on its song too
        runToEnd();
        Windows::session()->Timer1Timer();
        // The advance goes from the moved entry 0 to entry 1, which is files[2]. An index left at
        // 1 would have gone on to the added song.
        QCOMPARE(device().fileName(), files[2]);
        QCOMPARE(Windows::session()->playerState().PlayIndex, 1);
    }

    // Two rooms mount the song server at different places: the library names the song
    // once, under its root, and each room plays it from its own mount; what is kept of
    // the song (its channel choice) is kept under the library's name, for both.
    void aSongUnderAMediaRootPlaysFromEachRoomsMount()
    {
        // Two folders with the same tree inside play the part of two mounts of one server.
        QTemporaryDir first, second;
        for (const QTemporaryDir *mount : {&first, &second}) {
            QVERIFY(QDir(mount->path()).mkpath("国语"));
            QVERIFY(QFile::copy(m_media.path(MediaFixtures::Wav), mount->filePath("国语/月亮.wav")));
        }
        Library &library = *Windows::library();
        // Stored under the root's name; no folder of either room appears in the library.
        storeSong(library, "@歌库/国语/月亮.wav");
        library.LoadPlaylist();
        for (const QTemporaryDir *mount : {&first, &second}) {
            MediaRoots roots;
            QVERIFY(roots.add("歌库", mount->path()));
            // Changing the roots is enough: the playlist is loaded once and its entry resolves to
            // the new mount at the next double-click.
            library.setMediaRoots(roots);
            selectAndDoubleClick(0);
            QCOMPARE(device().fileName(), mount->filePath("国语/月亮.wav"));
            QVERIFY(device().mode() == MediaDevice::Mode::Playing);
        }
        // Applies the choice to the song that plays, after which the next line stores it.
        Windows::session()->putChannelChoice(ChannelChoice::Right);
        Windows::session()->rememberChannelChoice(ChannelChoice::Right);
        // With the roots gone the name no longer leads to a file, yet the choice is still found
        // under it.
        library.setMediaRoots({});
        QVERIFY(library.rememberedChannel("@歌库/国语/月亮.wav") == ChannelChoice::Right);
    }

    // A root that is not mounted is said once in the status bar; its songs are passed
    // over without a look, and the room plays what it reaches.
    void anUnmountedRootIsSaidOnceAndItsSongsPassedOver()
    {
        // The folder exists but is empty, and that counts as a root that is not mounted.
        QTemporaryDir emptyMount;
        Library &library = *Windows::library();
        storeSong(library, m_media.path(MediaFixtures::Wav));
        storeSong(library, "@远程/a.mp3");
        storeSong(library, "@远程/b.mp3");
        storeSong(library, m_media.path(MediaFixtures::Mp3));
        library.LoadPlaylist();
        MediaRoots roots;
        QVERIFY(roots.add("远程", emptyMount.path()));
        // Created before the roots are set, so that the first report is caught.
        QSignalSpy unreachable(&library.mediaReach(), &MediaReach::unreachable);
        library.setMediaRoots(roots);
        QTRY_VERIFY_WITH_TIMEOUT(unreachable.count() > 0, Waits::eventMs);
        QCOMPARE(statusBar()->panelText(1), QStringLiteral(" 远程 无法访问"));
        QVERIFY2(statusBar()->toolTip().contains(
                     QStringLiteral("媒体根目录 远程（%1）无法访问，其中的歌曲暂时跳过").arg(emptyMount.path())),
                 qPrintable(statusBar()->toolTip()));

        // Entry 0 is a local file. At its end the advance passes entries 1 and 2, both under the
        // unreachable root, and plays entry 3.
        selectAndDoubleClick(0);
        runToEnd();
        Windows::session()->Timer1Timer();
        QCOMPARE(device().fileName(), m_media.path(MediaFixtures::Mp3));
        QCOMPARE(Windows::session()->playerState().PlayIndex, 3);
        // Passing over two songs of the root adds no further report.
        QCOMPARE(unreachable.count(), 1);
        library.setMediaRoots({});
    }

    void songDetailsFollowTheEntryBeingPlayed()
    {
        // A library of three songs, the middle one deleted, so the numbers have a hole.
        Library &library = *Windows::library();
        library.openTable();
        // Columns: title, singer, language, path.
        const QList<QStringList> songs = {
            {"月亮代表我的心", "邓丽君", "国语", m_media.path(MediaFixtures::Wav)},
            {"删掉的歌", "某人", "粤语", m_media.path(MediaFixtures::Mp3)},
            {"甜蜜蜜", "邓丽君", "国语", m_media.path(MediaFixtures::Mp3)},
        };
        for (const QStringList &song : songs) {
            library.appendRecord();
            // Field and column differ in order: Sing takes the singer from song[1], Special the
            // title from song[0].
            library.setField(SongRecord::Sing, song[1]);
            library.setField(SongRecord::Special, song[0]);
            library.setField(SongRecord::Language, song[2]);
            library.setField(SongRecord::Path, song[3]);
            library.saveRecord();
        }
        // From the first record one step forward leads to the middle song, the one removed.
        library.firstRecord();
        library.nextRecord();
        library.removeCurrentRecord();
        Windows::library()->LoadPlaylist();
        QCOMPARE(playlist()->count(), 2);

        selectAndDoubleClick(0);
        // e2 shows the singer and e3 the title; further down, e1 shows the playlist line and e4
        // the language.
        QCOMPARE(control<QLineEdit>(mainform, "e2")->text(), QStringLiteral("邓丽君"));
        QCOMPARE(control<QLineEdit>(mainform, "e3")->text(), QStringLiteral("月亮代表我的心"));
        QCOMPARE(statusBar()->panelText(1), QStringLiteral(" 第1首  共2首"));

        // The advance leaves the selection on the first entry; the details follow the
        // second, the one that plays.
        runToEnd();
        Windows::session()->Timer1Timer();
        QCOMPARE(playlist()->selectedRow(), 0);
        QCOMPARE(control<QLineEdit>(mainform, "e1")->text(), playlist()->text(1));
        // The third song keeps its number after the second is deleted, whereas the status bar
        // counts positions and calls it the second of two.
        QVERIFY(control<QLineEdit>(mainform, "e1")->text().startsWith("00003-"));
        QCOMPARE(control<QLineEdit>(mainform, "e3")->text(), QStringLiteral("甜蜜蜜"));
        QCOMPARE(control<QLineEdit>(mainform, "e4")->text(), QStringLiteral("国语"));
        QCOMPARE(statusBar()->panelText(1), QStringLiteral(" 第2首  共2首"));
    }

    void repeatedItemNumbersShowEachSongsOwnDetails()
    {
        // An old song book may give two songs one number; each shows what is its own.
        const QList<QStringList> songs = {
            {"月亮代表我的心", "邓丽君", "国语", m_media.path(MediaFixtures::Wav)},
            {"月亮代表我的心", "张国荣", "粤语", m_media.path(MediaFixtures::Mp3)},
        };
        // Stored as given, as an import of an old song book stores them on a connection
        // of its own; the table then takes the library's rows.
        LibraryStore importer;
        QList<SongRecord> records;
        // Field order: number, number with title, language, singer, title, path. Both records get
        // the number 00012.
        for (const QStringList &song : songs)
            records.append(SongRecord{{"00012", "00012-" + song[0], song[2], song[1], song[0], song[3]}});
        // Inserts the records without giving them new numbers, which the repeated number depends
        // on.
        importer.insertAllAsGiven(records);
        Windows::library()->reopenTableWith(importer.loadEntries());
        Windows::library()->LoadPlaylist();
        // The second entry goes first: a lookup by number alone would find the first song for it
        // and fail here.
        for (int entry : {1, 0}) {
            selectAndDoubleClick(entry);
            QCOMPARE(control<QLineEdit>(mainform, "e2")->text(), songs[entry][1]);
            QCOMPARE(control<QLineEdit>(mainform, "e4")->text(), songs[entry][2]);
        }
    }

    void doubleClickPlaysTheEntry()
    {
        setPlaylist({m_media.path(MediaFixtures::Wav), m_media.path(MediaFixtures::Avi)});
        selectAndDoubleClick(1);
        QCOMPARE(Windows::session()->playerState().PlayIndex, 1);
        QCOMPARE(Windows::session()->playerState().CurrentFile, m_media.path(MediaFixtures::Avi));
        QCOMPARE(device().mode(), MediaDevice::Mode::Playing);
        QVERIFY(control<QPushButton>(mainform, "b2")->isEnabled());
        // Second entry of the playlist, with a total of 0 because the library is empty.
        QCOMPARE(statusBar()->panelText(1), QStringLiteral(" 第2首  共0首"));
        // The played seconds are left open after \"00:0\", since the medium keeps moving while the
        // test runs.
        QVERIFY(statusBar()->panelText(2).startsWith(QStringLiteral(" 歌曲时间 00:03  播放时间 00:0")));
        QVERIFY(m_player->errors.isEmpty());
    }

    void doubleClickWithoutSelectionDoesNothing()
    {
        setPlaylist({m_media.path(MediaFixtures::Wav)});
        // A new player stands at the first entry.
        QCOMPARE(Windows::session()->playerState().PlayIndex, 0);
        // Selection and current row are two separate things in a Qt list, so both are taken away.
        playlist()->clearSelection();
        playlist()->setCurrentRow(-1);
        // There is no entry to aim a mouse event at, so the handler is called directly.
        mainform->sbDblClick();
        QCOMPARE(Windows::session()->playerState().PlayIndex, 0);
        QVERIFY(!device().isOpen());
        QVERIFY(m_player->errors.isEmpty());
    }

    void doubleClickOnAMissingFileOnlyTakesItsPlace()
    {
        setPlaylist({m_media.path(MediaFixtures::Missing)});
        selectAndDoubleClick(0);
        // The entry is the current one although nothing opened, and the transport stays disabled.
        QCOMPARE(Windows::session()->playerState().PlayIndex, 0);
        QVERIFY(!device().isOpen());
        QVERIFY(!control<QPushButton>(mainform, "b2")->isEnabled());
    }

    void datFileIsRenamedWhilePlayingAndGivenBack()
    {
        // A copy, because playing renames the file on disk.
        const QString dat = copyOf(MediaFixtures::Dat, QStringLiteral("卡拉OK 01.dat"));
        // The temporary name: the same base name with the extension .mpeg.
        const QString mpeg = QDir(m_media.directory()).filePath(QStringLiteral("卡拉OK 01.mpeg"));
        setPlaylist({dat, m_media.path(MediaFixtures::Wav)});
        selectAndDoubleClick(0);
        QCOMPARE(m_player->errors, QStringList());
        QCOMPARE(device().mode(), MediaDevice::Mode::Playing);
        // Exactly one of the two names exists at a time, which shows a rename and not a copy.
        QVERIFY(QFile::exists(mpeg) && !QFile::exists(dat));
        QCOMPARE(device().fileName(), mpeg);

        // Its entry cannot restart it: the listed name does not exist meanwhile.
        selectAndDoubleClick(0);
        // The double-click on the playing entry finds no file under the listed name and leaves the
        // playback alone.
        QCOMPARE(device().fileName(), mpeg);

        // Starting another file releases the renamed one, which gets its own name back.
        selectAndDoubleClick(1); // another file starts
        QVERIFY(QFile::exists(dat) && !QFile::exists(mpeg));

        selectAndDoubleClick(0);
        QVERIFY(QFile::exists(mpeg));
        // The ".dat" file plays again at this point, so closing the window has a name to restore.
        mainform->close(); // exit gives the name back
        QVERIFY(QFile::exists(dat) && !QFile::exists(mpeg));
        QVERIFY(!device().isOpen());
    }

    // A directory scan while a ".dat" file plays under its temporary name stores it by
    // its own name, with the other ".dat" files.
    void scanWhileADatPlaysStoresItsOwnName()
    {
        QTemporaryDir folder;
        const QString dat = folder.filePath(QStringLiteral("卡拉OK 02.dat"));
        QVERIFY(QFile::copy(m_media.path(MediaFixtures::Dat), dat));
        QVERIFY(QFile::copy(m_media.path(MediaFixtures::Mpeg), folder.filePath("other.mpeg")));
        // Put in the playlist alone, so the library does not know the file before the scan.
        setPlaylist({dat});
        selectAndDoubleClick(0);
        QVERIFY(!QFile::exists(dat));

        // The answer has to be queued before the button asks for a folder.
        m_player->dialogs.directoryAnswers = {folder.path()};
        singform->suiButton7Click();
        // The scan goes on after the click has returned, so its end is waited for before the table
        // is read.
        QTRY_VERIFY_WITH_TIMEOUT(!singform->isScanning(), Waits::eventMs);
        // On disk the file is called .mpeg at this moment, yet the table holds the ".dat" path.
        QCOMPARE(tablePaths(), (QStringList{dat, folder.filePath("other.mpeg")}));
    }

    // The library keeps a ".dat" file by its own name: a scan while it plays under its
    // temporary one finds it there and adds it not a second time.
    void scanAgainWhileADatPlaysAddsItNotTwice()
    {
        QTemporaryDir folder;
        const QString dat = folder.filePath(QStringLiteral("卡拉OK 03.dat"));
        QVERIFY(QFile::copy(m_media.path(MediaFixtures::Dat), dat));
        QVERIFY(QFile::copy(m_media.path(MediaFixtures::Mpeg), folder.filePath("other.mpeg")));
        // Two answers, one for each of the two scans.
        m_player->dialogs.directoryAnswers = {folder.path(), folder.path()};
        singform->suiButton7Click();
        QTRY_VERIFY_WITH_TIMEOUT(!singform->isScanning(), Waits::eventMs);
        setPlaylist({dat});
        selectAndDoubleClick(0);
        QVERIFY(!QFile::exists(dat));

        // The second scan meets the same song under its temporary name, while the library lists it
        // under its own.
        singform->suiButton7Click();
        QTRY_VERIFY_WITH_TIMEOUT(!singform->isScanning(), Waits::eventMs);
        QStringList paths;
        // The slash keeps out a folder whose name merely begins with the same letters.
        for (const QString &path : tablePaths())
            if (path.startsWith(folder.path() + "/"))
                paths.append(path);
        QCOMPARE(paths, (QStringList{dat, folder.filePath("other.mpeg")}));
        // A single notice, that of the second scan: 0 songs added, and 2 found in the library
        // already.
        QCOMPARE(m_player->dialogs.notices,
                 QStringList{QStringLiteral("已添加 0 首歌曲。\n已在歌曲库中 2 首，没有重复添加。")});
        QCOMPARE(m_player->errors, QStringList());
    }

    void datFileWhoseMpegNameIsTakenPlaysUnderItsOwnName()
    {
        const QString dat = copyOf(MediaFixtures::Dat, QStringLiteral("taken.dat"));
        // Occupies the name the ".dat" file would be given while it plays.
        const QString other = copyOf(MediaFixtures::Avi, QStringLiteral("taken.mpeg"));
        setPlaylist({dat});
        selectAndDoubleClick(0);
        // Renaming would collide with the other file, so the ".dat" file is opened under the name
        // it has.
        QCOMPARE(device().fileName(), dat);
        QCOMPARE(device().mode(), MediaDevice::Mode::Playing);
        mainform->close();
        // Closing the window must leave both files where they were.
        QVERIFY(QFile::exists(dat) && QFile::exists(other));
    }

    void pauseButtonTogglesCaptionAndTimer()
    {
        m_player->dialogs.openAnswers = {m_media.path(MediaFixtures::Avi)};
        click(mainform, "b1");
        click(mainform, "b2");
        // The caption names what the next click does, so it reads \"播放\" (play) while the medium
        // is paused.
        QCOMPARE(control<QPushButton>(mainform, "b2")->text(), QStringLiteral("播放"));
        // The progress timer pauses along with the medium.
        QVERIFY(!Windows::session()->isTracking());
        QCOMPARE(device().mode(), MediaDevice::Mode::Paused);
        click(mainform, "b2");
        QCOMPARE(control<QPushButton>(mainform, "b2")->text(), QStringLiteral("暂停"));
        QVERIFY(Windows::session()->isTracking());
        QCOMPARE(device().mode(), MediaDevice::Mode::Playing);

        // Stopped at the start by "上一曲": the pause button toggles but starts nothing.
        click(mainform, "b5");
        QCOMPARE(device().position(), 0);
        QCOMPARE(device().mode(), MediaDevice::Mode::Stopped);
        // The caption switches as for a pause, but a medium stopped at the start is not set going
        // by it.
        click(mainform, "b2");
        QCOMPARE(device().mode(), MediaDevice::Mode::Stopped);
        QCOMPARE(control<QPushButton>(mainform, "b2")->text(), QStringLiteral("播放"));
        click(mainform, "b3"); // replay starts it
        QCOMPARE(device().mode(), MediaDevice::Mode::Playing);
        QVERIFY(Windows::session()->isTracking());
    }

    void forwardAndBackwardMoveAVideoByATenth()
    {
        m_player->dialogs.openAnswers = {m_media.path(MediaFixtures::Avi)};
        click(mainform, "b1");
        // Goes back to the start, so the step forward is measured from 0.
        click(mainform, "b5");
        click(mainform, "b7");
        // Integer division: a length of 75 would give steps of 7.
        const int tenth = device().length() / 10;
        // Two units of tolerance, because the medium plays on between the click and the reading.
        QVERIFY(qAbs(device().position() - tenth) <= 2);
        QCOMPARE(device().mode(), MediaDevice::Mode::Playing);
        // From five tenths, one step back has to end near four tenths.
        device().setPosition(5 * tenth);
        click(mainform, "b8");
        QVERIFY(qAbs(device().position() - 4 * tenth) <= 2);
    }

    void progressSliderSeeks()
    {
        m_player->dialogs.openAnswers = {m_media.path(MediaFixtures::Avi)};
        click(mainform, "b1");
        click(mainform, "b2"); // paused, so the position stays put
        // Setting the value only moves the handle; the release that follows makes the player seek.
        control<QSlider>(mainform, "sb1")->setValue(45);
        QTest::mouseRelease(control<QSlider>(mainform, "sb1"), Qt::LeftButton);
        // Seeking also ends the pause.
        QTRY_COMPARE(device().mode(), MediaDevice::Mode::Playing);
        // Playback may already have moved on from 45, so a lower bound is checked and not
        // equality.
        QVERIFY(device().position() >= 45);
    }

    void progressSliderOnAClosedDeviceReports()
    {
        // Nothing is open, so the release has no medium to seek in and the error is reported
        // instead.
        QTest::mouseRelease(control<QSlider>(mainform, "sb1"), Qt::LeftButton);
        QTRY_COMPARE(m_player->errors, QStringList{"No MCI device open."});
    }

    void autoAdvance_data()
    {
        QTest::addColumn<bool>("loop");
        QTest::newRow("loop on wraps to the first") << true;
        QTest::newRow("loop off stops at the end") << false;
    }
    void autoAdvance()
    {
        QFETCH(bool, loop);
        control<QCheckBox>(mainform, "cyc")->setChecked(loop);
        // Video, sound, video: the order makes the video area disappear and come back.
        const QStringList files = {m_media.path(MediaFixtures::Avi), m_media.path(MediaFixtures::Wav),
                                   m_media.path(MediaFixtures::Mpeg)};
        setPlaylist(files);
        selectAndDoubleClick(0);
        // Covers the two advances inside the list. The end of the last entry is handled after the
        // loop, because it depends on `loop`.
        for (int next = 1; next < 3; ++next) {
            runToEnd();
            Windows::session()->Timer1Timer();
            QCOMPARE(Windows::session()->playerState().PlayIndex, next);
            QCOMPARE(device().fileName(), files[next]);
            QCOMPARE(device().mode(), MediaDevice::Mode::Playing);
            QCOMPARE(statusBar()->panelText(1), QStringLiteral(" 第%1首  共0首").arg(next + 1));
            // Entry 1 is the sound file, so the area is hidden for it and shown for entry 2.
            QCOMPARE(control<QWidget>(mainform, "PaintBox1")->isVisibleTo(mainform), next != 1);
        }
        // Ends entry 2, the last one.
        runToEnd();
        Windows::session()->Timer1Timer();
        if (loop) {
            QCOMPARE(Windows::session()->playerState().PlayIndex, 0);
            QCOMPARE(device().fileName(), files[0]);
            QVERIFY(Windows::session()->isTracking());
        } else {
            // Without looping, the tick stops the timer, closes the device and hides the video
            // area.
            QVERIFY(!Windows::session()->isTracking());
            QVERIFY(!device().isOpen());
            QVERIFY(!control<QWidget>(mainform, "PaintBox1")->isVisibleTo(mainform));
            // The transport stays enabled.
            QVERIFY(control<QPushButton>(mainform, "b2")->isEnabled());
            // With nothing open, the enabled pause button reports the closed device.
            click(mainform, "b2");
            QCOMPARE(m_player->errors, QStringList{"No MCI device open."});
        }
    }

    // The engine's report of the end starts the next entry at once, not at the next
    // tick of the progress timer.
    void theNextEntryStartsWhenTheEngineReportsTheEnd()
    {
        const QStringList files = {m_media.path(MediaFixtures::Wav), m_media.path(MediaFixtures::Mp3)};
        setPlaylist(files);
        // The session's own progress timer, reached by name so that it can be kept from firing.
        QTimer *tick = part<QTimer>(Windows::session(), "Timer1");
        const int interval = tick->interval();
        // 86,400,000 ms is a full day and still fits in an int.
        tick->setInterval(24 * 3600 * 1000); // a tick that never comes within the test
        selectAndDoubleClick(0);
        QCOMPARE(device().fileName(), files[0]);
        // The first song really plays to its end here, so the wait has to be longer than the song.
        QTRY_COMPARE_WITH_TIMEOUT(device().fileName(), files[1], Waits::eventMs);
        QCOMPARE(Windows::session()->playerState().PlayIndex, 1);
        QCOMPARE(device().mode(), MediaDevice::Mode::Playing);
        // Gives the timer its usual interval again and restarts it.
        tick->setInterval(interval);
        tick->start();
    }

    // From one video to the next the picture area never goes empty: the last frame
    // stays until the next one's; a song without a picture takes it away.
    void thePictureStaysFromOneVideoToTheNext()
    {
        // Two different videos followed by a sound file: the first change must keep the picture,
        // the second must remove it.
        const QStringList files = {m_media.solidColourVideo(QColor(200, 40, 40)),
                                   m_media.solidColourVideo(QColor(40, 40, 200)), m_media.path(MediaFixtures::Wav)};
        setPlaylist(files);
        selectAndDoubleClick(0);
        // The video widget is found among the panel's direct children by its class name.
        QWidget *panel = control<QWidget>(mainform, "suiPanel1");
        QWidget *video = nullptr;
        for (QWidget *child : panel->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly))
            if (QByteArray(child->metaObject()->className()) == "VideoWidget")
                video = child;
        QVERIFY(video && video->isVisible());
        // Counts hide events, because a widget hidden and shown again between two checks would
        // look visible at both.
        struct HideCounter : QObject {
            int hides = 0;
            bool eventFilter(QObject *, QEvent *event) override
            {
                hides += event->type() == QEvent::Hide;
                // Returning false lets the event go on to the widget, so counting changes nothing.
                return false;
            }
        } counter;
        // Installed once the first video is showing, so that earlier changes are not counted. Qt
        // drops the filter by itself when the counter is destroyed.
        video->installEventFilter(&counter);
        runToEnd();
        Windows::session()->Timer1Timer();
        QCOMPARE(device().fileName(), files[1]);
        // Not even a short hide is allowed between the two videos.
        QCOMPARE(counter.hides, 0);
        QVERIFY(video->isVisible());
        runToEnd();
        Windows::session()->Timer1Timer();
        QCOMPARE(device().fileName(), files[2]);
        // The sound file has no picture, so the last frame has to go.
        QVERIFY(!video->isVisible());
    }

    void tickMovesSliderAndTimes()
    {
        setPlaylist({m_media.path(MediaFixtures::Avi)});
        selectAndDoubleClick(0);
        device().setPosition(45);
        // Called right after the seek, so that slider and times are read from position 45, which
        // lies in the second after 00:01.
        Windows::session()->Timer1Timer();
        QCOMPARE(control<QSlider>(mainform, "sb1")->value(), 45);
        QCOMPARE(statusBar()->panelText(2), QStringLiteral(" 歌曲时间 00:03  播放时间 00:01"));
    }

    void advanceSkipsAnEntryThatCannotPlay()
    {
        // The unplayable entry sits between two good ones.
        const QStringList files = {m_media.path(MediaFixtures::Wav), m_media.path(MediaFixtures::Garbage),
                                   m_media.path(MediaFixtures::Mp3)};
        setPlaylist(files);
        selectAndDoubleClick(0);
        runToEnd();
        // A single tick notes entry 1 as not playable and starts entry 2.
        Windows::session()->Timer1Timer();
        QCOMPARE(skipped().size(), 1);
        QVERIFY(skipped().first().contains(files[1]));
        QCOMPARE(Windows::session()->playerState().PlayIndex, 2);
        QCOMPARE(device().fileName(), files[2]);
        QCOMPARE(device().mode(), MediaDevice::Mode::Playing);
        QVERIFY(Windows::session()->isTracking());
        // Nothing waits for a click: no modal box, and the list stays beside the player.
        QVERIFY(m_player->errors.isEmpty());
        // The errors are listed in a window of their own that is visible but not modal, so an
        // unattended player goes on.
        auto *window = part<PlaybackErrorsWindow>(mainform, "playbackErrors");
        QVERIFY(window->isVisible());
        QVERIFY(!window->isModal());
        QCOMPARE(QApplication::activeModalWidget(), nullptr);
    }

    // A looping playlist of every kind of bad entry between good ones: over two passes
    // each good one plays, each bad one is noted once a pass, by its own name.
    void unattendedLoopGoesOnOverBadEntries()
    {
        control<QCheckBox>(mainform, "cyc")->setChecked(true);
        // A copy, since it is emptied in the next step. As a ".dat" file it also goes through the
        // temporary renaming.
        const QString dat = copyOf(MediaFixtures::Dat, "unplayable.dat");
        QVERIFY(QFile::resize(dat, 0));
        // All of these fail for different reasons: empty, a folder, a playlist named .mp3, a FIFO,
        // a missing file and an empty ".dat" file.
        const QStringList bad = {
            m_bad.path(BadMedia::ZeroBytes),
            m_bad.path(BadMedia::Folder, m_media.path(MediaFixtures::Wav)),
            m_bad.path(BadMedia::PlaylistInMp3, m_media.path(MediaFixtures::Mp3)),
            m_bad.path(BadMedia::Fifo),
            m_bad.path(BadMedia::Missing),
            dat,
        };
        const QStringList good = {m_media.path(MediaFixtures::Wav), m_media.path(MediaFixtures::Avi)};
        // Three bad entries follow each of the two good ones, so every advance has to pass over
        // three.
        const QStringList files = {good[0], bad[0], bad[1], bad[2], good[1], bad[3], bad[4], bad[5]};
        setPlaylist(files);
        selectAndDoubleClick(0);
        // Starts with the entry from the double-click; each advance adds one more.
        QStringList played = {device().fileName()};
        // Two advances make one pass through the list, so four make two passes.
        for (int advance = 0; advance < 4; ++advance) {
            runToEnd();
            Windows::session()->Timer1Timer();
            QCOMPARE(device().mode(), MediaDevice::Mode::Playing);
            played.append(device().fileName());
        }
        QCOMPARE(played, (QStringList{good[0], good[1], good[0], good[1], good[0]}));
        const QStringList noted = skipped();
        // Six bad entries over two passes make 12 lines.
        QCOMPARE(noted.size(), 2 * bad.size());
        for (const QString &entry : bad)
            QCOMPARE(noted.filter(QStringLiteral("“%1”").arg(entry)).size(), 2);
        // The emptied ".dat" file is noted by its own name and not by its temporary .mpeg one.
        QVERIFY2(noted.filter(".mpeg").isEmpty(), qPrintable(noted.join('\n')));
        QVERIFY(QFile::exists(dat)); // given back its name
        QVERIFY(m_player->errors.isEmpty());
    }

    void passWithNothingPlayableStops()
    {
        control<QCheckBox>(mainform, "cyc")->setChecked(true);
        // A file opened by the button plays first, so there is something whose end sets off the
        // advance.
        m_player->dialogs.openAnswers = {m_media.path(MediaFixtures::Wav)};
        click(mainform, "b1");
        // Replaces the playlist with two entries that both fail.
        setPlaylist({m_media.path(MediaFixtures::Garbage), m_media.path(MediaFixtures::Missing)});
        runToEnd();
        Windows::session()->Timer1Timer();
        // Even with looping on, one full pass without a playable entry is the end of it; otherwise
        // the search would go round without stopping.
        QCOMPARE(skipped().size(), 2); // each entry said once
        QVERIFY(!Windows::session()->isTracking());
        QVERIFY(!device().isOpen());
    }

    void songPlaysWhatEverTheLibrarySays_data()
    {
        QTest::addColumn<QStringList>("statements");
        // Whether the song's details can still be read while the statements are in effect.
        QTest::addColumn<bool>("answers");
        // Another player is writing: the lookup reads past its lock.
        QTest::newRow("locked by a writer")
            << QStringList{"BEGIN IMMEDIATE", "UPDATE play SET special = special"} << true;
        // With the table renamed the lookup fails, but the song has to play all the same.
        QTest::newRow("table gone") << QStringList{"ALTER TABLE play RENAME TO gone"} << false;
    }
    void songPlaysWhatEverTheLibrarySays()
    {
        QFETCH(QStringList, statements);
        QFETCH(bool, answers);
        const QStringList files = {m_media.path(MediaFixtures::Wav), m_media.path(MediaFixtures::Mp3)};
        // Both songs get the same singer, so the field shows the same text after the advance when
        // the lookup works.
        for (const QString &file : files)
            storeSong(*Windows::library(), file, QStringLiteral("歌手"));
        Windows::library()->LoadPlaylist();
        selectAndDoubleClick(0);
        QCOMPARE(control<QLineEdit>(mainform, "e2")->text(), QStringLiteral("歌手"));

        {
            // The block limits the life of the connection and its query: both must be gone before
            // removeDatabase() is called.
            QSqlDatabase other = QSqlDatabase::addDatabase("QSQLITE", "other program");
            // Opens the same database file as the library, on a connection of its own.
            other.setDatabaseName(QDir(Windows::library()->location().directory).filePath("play.db"));
            QVERIFY(other.open());
            QSqlQuery query(other);
            for (const QString &statement : statements)
                QVERIFY2(query.exec(statement), qPrintable(query.lastError().text()));

            // The advance happens while the statements are in effect, so the lookup for the second
            // song meets the lock or the missing table.
            runToEnd();
            Windows::session()->Timer1Timer();
            QCOMPARE(device().fileName(), files[1]);
            QCOMPARE(device().mode(), MediaDevice::Mode::Playing);
            // When the details cannot be read, the field is emptied; the first song's singer does
            // not stay.
            QCOMPARE(control<QLineEdit>(mainform, "e2")->text(),
                     answers ? QStringLiteral("歌手") : QString());
            // The status bar then says that the song information cannot be read, in place of the
            // position and total.
            QCOMPARE(statusBar()->panelText(1), answers ? QStringLiteral(" 第2首  共2首")
                                                    : QStringLiteral(" 歌曲信息无法读取"));
            QVERIFY(m_player->errors.isEmpty());
            QVERIFY(skipped().isEmpty());
            // Undoes the change, so that cleanup() finds a table it can empty.
            QVERIFY(query.exec(answers ? "ROLLBACK" : "ALTER TABLE gone RENAME TO play"));
            other.close();
        }
        QSqlDatabase::removeDatabase("other program");
    }

    void emptyPlaylistStopsAfterAnOpenedFile()
    {
        m_player->dialogs.openAnswers = {m_media.path(MediaFixtures::Wav)};
        click(mainform, "b1");
        // The opened file belongs to no playlist, so the advance after its end finds no entry and
        // closes the device.
        runToEnd();
        Windows::session()->Timer1Timer();
        QVERIFY(!Windows::session()->isTracking());
        QVERIFY(!device().isOpen());
    }

    void replayOnAClosedDeviceReportsOnce()
    {
        mainform->EnablePlayControls(true); // as after the playlist has run out
        // Replay switches the progress timer on even though nothing is open, besides reporting the
        // error.
        click(mainform, "b3");
        QCOMPARE(m_player->errors, QStringList{"No MCI device open."});
        QVERIFY(Windows::session()->isTracking());
        // The first tick finds the device closed and stops the timer, without a second error.
        Windows::session()->Timer1Timer();
        QVERIFY(!Windows::session()->isTracking());
        QCOMPARE(m_player->errors.size(), 1);
    }

    void videoIsDrawnInThePanel()
    {
        m_player->dialogs.openAnswers = {m_media.solidColourVideo(QColor(200, 40, 40))};
        click(mainform, "b1");
        // The geometry is relative to the parent, and so can serve as the rectangle to grab from
        // the panel.
        const QRect area = control<QWidget>(mainform, "PaintBox1")->geometry();
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                // Grabs the panel, so that whatever is drawn over the area counts as well.
                const QImage shot = control<QWidget>(mainform, "suiPanel1")->grab(area).toImage();
                const QColor centre = shot.pixelColor(shot.rect().center());
                // The clip's (200, 40, 40) lies well inside these limits, which leaves room for
                // the loss in video coding.
                return centre.red() > 150 && centre.green() < 90 && centre.blue() < 90;
            }(),
            10000);
    }
};

// Supplies main() with a QApplication; the .moc include is needed for the Q_OBJECT class defined
// here.
QTEST_MAIN(TestPlayback)
#include "tst_playback.moc"
