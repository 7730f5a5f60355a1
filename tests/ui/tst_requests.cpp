// 已点歌曲 in the real main window: requests are sung in request order, then the
// playlist goes on in table order; the queue's operations on its buttons and keys; the
// queue stored as it changes; a request of a song deleted meanwhile is passed over.
#include "engine/AudioOutput.h"
#include "library/Library.h"
#include "session/PlaybackSession.h"
#include "tests/support/MediaFixtures.h"
#include "tests/support/ScriptedDialogs.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/TestSupport.h"
#include "tests/support/Waits.h"
#include "ui/MainWindow.h"
#include "ui/PlaybackErrors.h"
#include "ui/PlaylistBox.h"
#include "ui/SkinStatusBar.h"
#include "ui/Windows.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QListView>
#include <QRadioButton>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <memory>

class TestRequests : public QObject {
    Q_OBJECT
    TestEnvironment m_env;
    MediaFixtures m_media;
    QTemporaryDir m_songs;
    QStringList m_paths;
    QList<qint64> m_records;
    std::unique_ptr<ShownPlayer> m_player;

    Library &library() { return *Windows::library(); }
    PlaylistBox *playlist() { return control<PlaylistBox>(mainform, "sb"); }
    QListView *requestList() { return control<QListView>(mainform, "requestList"); }
    MediaDevice &device() { return *part<MediaDevice>(Windows::session(), "MediaPlayer1"); }

    QList<qint64> queued() { return library().requests().records(); }
    QStringList queueLines()
    {
        QStringList lines;
        for (int row = 0; row < requestList()->model()->rowCount(); ++row)
            lines << requestList()->model()->index(row, 0).data().toString();
        return lines;
    }
    QString playing() { return device().isOpen() ? device().fileName() : QString(); }

    void request(int entry)
    {
        playlist()->setFocus();
        playlist()->setCurrentRow(entry);
        QTest::keyClick(playlist(), Qt::Key_Insert);
    }
    // The song that plays comes to its end, and the progress tick sees it.
    void endSong()
    {
        device().next();
        Windows::session()->Timer1Timer();
    }
    void playEntry(int entry)
    {
        playlist()->setCurrentRow(entry);
        mainform->sbDblClick();
        QCOMPARE(playing(), m_paths[entry]);
    }
    // The queue as the library holds it, read again.
    QList<qint64> storedQueue()
    {
        library().LoadPlaylist();
        return queued();
    }

private slots:
    void initTestCase()
    {
        m_env.writeMpvConfig(TestEnvironment::nullAudioConfig());
        const QList<QPair<QString, QString>> songs = {
            {"甜蜜蜜.wav", "邓丽君"}, {"月亮代表我的心.mp3", "邓丽君"},
            {"吻别.wav", "张学友"}, {"长城长.mp3", "董文华"}, {"K歌之王.wav", "陈奕迅"}};
        m_player = std::make_unique<ShownPlayer>();
        for (const auto &[name, singer] : songs) {
            const QString path = m_songs.filePath(name);
            // Long enough that no song ends by itself while a test acts; stereo, so that
            // 原唱/伴唱 (V) switches its sides.
            QVERIFY(QFile::copy(m_media.stereoToneOf(60), path));
            m_paths.append(path);
            storeSong(library(), path, singer, "国语");
        }
        library().LoadPlaylist();
        m_records = library().playlistRows().records();
        QCOMPARE(m_records.size(), m_paths.size());
        // Keys reach the list as a user's do: the window has the keyboard.
        mainform->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(mainform, Waits::eventMs));
    }

    void cleanupTestCase() { m_player.reset(); }

    void init()
    {
        library().changeRequests([](RequestQueue &queue) { queue.clear(); });
    }

    void cleanup() { QCOMPARE(m_player->errors, QStringList()); }

    void aRequestWhileNothingPlaysStartsAtOnce()
    {
        QVERIFY(playing().isEmpty());
        request(2);
        QCOMPARE(playing(), m_paths[2]);
        QCOMPARE(Windows::session()->playerState().PlayIndex, 2);
        QCOMPARE(queued(), QList<qint64>());
    }

    void requestsAreSungInOrderThenTheTableGoesOn()
    {
        playEntry(0);
        request(3);
        // From the search: Enter requests the first result.
        auto *field = control<QLineEdit>(mainform, "search");
        field->setText(QStringLiteral("月亮"));
        QTRY_COMPARE_WITH_TIMEOUT(playlist()->count(), 1, Waits::eventMs);
        QTest::keyClick(field, Qt::Key_Return);
        field->clear();
        QCOMPARE(playing(), m_paths[0]); // a request waits while a song plays
        QCOMPARE(queued(), (QList<qint64>{m_records[3], m_records[1]}));
        click(mainform, "requestsButton");
        QCOMPARE(queueLines(), (QStringList{"1. 长城长 — 董文华", "2. 月亮代表我的心 — 邓丽君"}));
        QCOMPARE(requestList()->model()->index(0, 0).data(Qt::ToolTipRole).toString(),
                 QStringLiteral("1. 长城长 — 董文华\n编号 00004"));
        // A request that came with a name (a phone's) says who asked.
        Windows::session()->request(m_records[2], 0, QStringLiteral("小明"));
        QCOMPARE(queueLines().value(2), QStringLiteral("3. 吻别 — 张学友（小明）"));
        Windows::library()->changeRequests([](RequestQueue &queue) { queue.remove(2); });

        QStringList sung;
        for (int song = 0; song < 3; ++song) {
            endSong();
            sung << playing();
        }
        QCOMPARE(sung, (QStringList{m_paths[3], m_paths[1], m_paths[2]}));
        QCOMPARE(queued(), QList<qint64>());
        click(mainform, "requestsButton");
    }

    void ctrlEnterAndDoubleClickPlayAResultAtOnce()
    {
        playEntry(0);
        auto *field = control<QLineEdit>(mainform, "search");
        field->setText(QStringLiteral("ccc"));
        QTRY_COMPARE_WITH_TIMEOUT(playlist()->count(), 1, Waits::eventMs);
        QTest::keyClick(field, Qt::Key_Return, Qt::ControlModifier);
        QCOMPARE(playing(), m_paths[3]);
        field->setText(QStringLiteral("zxy"));
        QTRY_COMPARE_WITH_TIMEOUT(playlist()->count(), 1, Waits::eventMs);
        playlist()->setCurrentRow(0);
        QTest::mouseDClick(playlist()->viewport(), Qt::LeftButton, {}, playlist()->entryRect(0).center());
        QCOMPARE(playing(), m_paths[2]);
        field->clear();
        QCOMPARE(queued(), QList<qint64>());
    }

    void operationsOnTheQueueAreStored()
    {
        playEntry(0);
        for (const int entry : {1, 2, 3})
            request(entry);
        const qint64 r1 = m_records[1], r2 = m_records[2], r3 = m_records[3];
        click(mainform, "requestsButton");
        auto select = [this](int row) { requestList()->setCurrentIndex(requestList()->model()->index(row, 0)); };

        select(2);
        click(mainform, "bPriority");
        QCOMPARE(queued(), (QList<qint64>{r3, r1, r2}));
        requestList()->setFocus();
        select(0);
        QTest::keyClick(requestList(), Qt::Key_Down, Qt::ControlModifier); // 下移
        QCOMPARE(queued(), (QList<qint64>{r1, r3, r2}));
        select(1);
        QTest::keyClick(requestList(), Qt::Key_Delete); // 删除
        QCOMPARE(queued(), (QList<qint64>{r1, r2}));
        QCOMPARE(storedQueue(), (QList<qint64>{r1, r2}));

        click(mainform, "bSkip"); // 切歌: the first request, now
        QCOMPARE(playing(), m_paths[1]);
        QCOMPARE(queued(), QList<qint64>{r2});

        device().setPosition(1000);
        QVERIFY(device().position() > 0);
        click(mainform, "bAgain"); // 重唱: from the start
        QCOMPARE(playing(), m_paths[1]);
        QTRY_VERIFY_WITH_TIMEOUT(device().position() < 1000, Waits::eventMs);

        click(mainform, "bClear");
        QCOMPARE(storedQueue(), QList<qint64>());
        click(mainform, "requestsButton");
    }

    void aSongRequestedTwiceIsSungTwice()
    {
        playEntry(0);
        request(4);
        request(4);
        endSong();
        QCOMPARE(playing(), m_paths[4]);
        endSong();
        QCOMPARE(playing(), m_paths[4]);
        QCOMPARE(queued(), QList<qint64>());
    }

    // A request that cannot play is reported once, in the window that waits for nobody,
    // and the next request is sung.
    void aRequestThatCannotPlayIsReportedAndTheNextSung()
    {
        const QString broken = m_songs.filePath(QStringLiteral("坏的.avi"));
        QVERIFY(QFile::copy(m_media.path(MediaFixtures::Garbage), broken));
        storeSong(library(), broken);
        library().LoadPlaylist();
        const qint64 brokenRecord = library().playlistRows().records().last();

        playEntry(0);
        library().changeRequests([&](RequestQueue &queue) { queue.request({brokenRecord, m_records[3]}); });
        const qsizetype reportsBefore = part<PlaybackErrorsWindow>(mainform, "playbackErrors")->lines().size();
        endSong();
        QCOMPARE(playing(), m_paths[3]);
        QCOMPARE(part<PlaybackErrorsWindow>(mainform, "playbackErrors")->lines().size(), reportsBefore + 1);
        QCOMPARE(queued(), QList<qint64>());

        library().lastRecord();
        library().removeCurrentRecord();
        library().LoadPlaylist();
    }

    // V switches between the song's side and the other one (原唱/伴唱) without
    // changing what is remembered for the song.
    void vSwitchesSidesAndRemembersNothing()
    {
        playEntry(1);
        click(mainform, "suiRadioButton1"); // 左, remembered for entry 1
        const auto channels = [] { return QPair<bool, bool>(AudioOutput::channels().left, AudioOutput::channels().right); };
        QTest::keyClick(mainform, Qt::Key_V);
        QCOMPARE(channels(), qMakePair(false, true));
        QVERIFY(control<QRadioButton>(mainform, "suiRadioButton2")->isChecked());
        QTest::keyClick(mainform, Qt::Key_V);
        QCOMPARE(channels(), qMakePair(true, false));
        QTest::keyClick(mainform, Qt::Key_V);
        playEntry(2); // nothing remembered: the choice in force, right
        QCOMPARE(channels(), qMakePair(false, true));
        playEntry(1);
        QCOMPARE(channels(), qMakePair(true, false));
        QVERIFY(control<QRadioButton>(mainform, "suiRadioButton1")->isChecked());
        click(mainform, "r3"); // 立 for entry 1, as the other tests expect
    }

    // The 原唱/伴唱 button does what V does; on a file without a vocal to switch it is off
    // and says so.
    void theVocalButtonSwitchesAndSaysWhenItCannot()
    {
        // The analysis found the accompaniment on the right of a song no channel was
        // chosen for: it starts in 伴唱 there.
        const QString song = QFileInfo(m_paths[1]).dir().filePath("伴唱在右.wav");
        QVERIFY(QFile::copy(m_paths[1], song));
        SongSound found;
        found.analysed = true;
        found.accompaniment = SongSound::Accompaniment::Second;
        library().sounds().storeAnalysis(song, found);
        m_player->dialogs.openAnswers = {song};
        click(mainform, "b1");
        auto *vocal = control<QToolButton>(mainform, "vocalToggle");
        QVERIFY(vocal->isEnabled());
        const auto channels = [] { return QPair<bool, bool>(AudioOutput::channels().left, AudioOutput::channels().right); };
        QCOMPARE(channels(), qMakePair(false, true));
        QCOMPARE(vocal->text(), QStringLiteral("伴唱"));
        vocal->click();
        QCOMPARE(channels(), qMakePair(true, false));
        QCOMPARE(vocal->text(), QStringLiteral("原唱"));
        vocal->click();
        QCOMPARE(channels(), qMakePair(false, true));
        QCOMPARE(vocal->text(), QStringLiteral("伴唱"));
        click(mainform, "r3");
        QCOMPARE(vocal->text(), QStringLiteral("原唱/伴唱"));

        m_player->dialogs.openAnswers = {m_media.path(MediaFixtures::MonoWav)};
        click(mainform, "b1");
        QVERIFY(!vocal->isEnabled());
        QCOMPARE(vocal->toolTip(), QStringLiteral("这首歌没有可切换的原唱/伴唱"));
        vocal->click();
        QCOMPARE(channels(), qMakePair(true, true));
    }

    // Deleted by another program, behind the library's back: the queue still names it.
    void aRequestOfADeletedSongIsPassedOverWithALine()
    {
        playEntry(0);
        const qint64 gone = m_records[4];
        request(4);
        request(2);
        QSignalSpy noticed(&library(), &Library::changedElsewhere);
        {
            QSqlDatabase other = QSqlDatabase::addDatabase("QSQLITE", "other");
            other.setDatabaseName(QDir(library().location().directory).filePath("play.db"));
            QVERIFY(other.open());
            QSqlQuery remove(other);
            QVERIFY(remove.exec(QStringLiteral("DELETE FROM play WHERE rowid = %1").arg(gone)));
        }
        QSqlDatabase::removeDatabase("other");
        // The main window builds its playlist and queue again when it notices.
        QVERIFY(noticed.wait(Waits::eventMs));
        QTRY_COMPARE_WITH_TIMEOUT(library().playlistIndexOf(gone), -1, Waits::eventMs);
        QCOMPARE(queued(), (QList<qint64>{gone, m_records[2]}));
        QVERIFY(queueLines().value(0).contains(QStringLiteral("已从歌曲库删除")));

        endSong();
        QCOMPARE(playing(), m_paths[2]);
        QCOMPARE(control<SkinStatusBar>(mainform, "st")->panelText(1), QStringLiteral(" 已跳过删除的点歌"));
        QCOMPARE(queued(), QList<qint64>());
    }
};

QTEST_MAIN(TestRequests)
#include "tst_requests.moc"
