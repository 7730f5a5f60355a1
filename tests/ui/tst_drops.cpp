// Drops as the window system delivers them (to the window, at a point): files dropped
// on the video area play, also over the video itself; on the song manager they are
// added as its folder scan adds files; on the request queue the library's are
// requested; a drop of anything but local files is refused.
#include "library/Library.h"
#include "session/PlaybackSession.h"
#include "tests/support/MediaFixtures.h"
#include "tests/support/ScriptedDialogs.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/TestSupport.h"
#include "tests/support/Waits.h"
#include "ui/MainWindow.h"
#include "ui/PlaylistBox.h"
#include "ui/SideChannel.h"
#include "ui/SongManager.h"
#include "ui/Windows.h"

#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <QWindow>

#include <memory>

namespace {

QMimeData *filesData(const QStringList &paths)
{
    auto *data = new QMimeData;
    QList<QUrl> urls;
    for (const QString &path : paths)
        urls << QUrl::fromLocalFile(path);
    data->setUrls(urls);
    return data;
}

// Drags `data` over `widget`'s centre and drops it there, through its window; whether
// the window took the drag and the drop.
QPair<bool, bool> dropOn(QWidget *widget, QMimeData *data)
{
    QWindow *window = widget->window()->windowHandle();
    const QPoint at = widget->mapTo(widget->window(), widget->rect().center());
    QDragEnterEvent enter(at, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window, &enter);
    QDragMoveEvent move(at, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window, &move);
    if (!move.isAccepted()) {
        QDragLeaveEvent leave;
        QCoreApplication::sendEvent(window, &leave);
        delete data;
        return {enter.isAccepted(), false};
    }
    QDropEvent drop(at, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window, &drop);
    delete data;
    return {enter.isAccepted(), drop.isAccepted()};
}

} // namespace

class TestDrops : public QObject {
    Q_OBJECT
    TestEnvironment m_env;
    MediaFixtures m_media;
    QTemporaryDir m_songs;
    std::unique_ptr<ShownPlayer> m_player;

    MediaDevice &device() { return *part<MediaDevice>(Windows::session(), "MediaPlayer1"); }
    QString copy(MediaFixtures::Kind kind, const QString &name)
    {
        const QString path = m_songs.filePath(name);
        if (!QFile::exists(path))
            QFile::copy(m_media.path(kind), path);
        return path;
    }

private slots:
    void initTestCase()
    {
        m_env.writeMpvConfig(TestEnvironment::nullAudioConfig());
        m_player = std::make_unique<ShownPlayer>();
    }
    void cleanupTestCase() { m_player.reset(); }

    void filesDroppedOnTheVideoPlay()
    {
        QWidget *videoArea = control<QWidget>(mainform, "suiPanel1");
        const QString video = copy(MediaFixtures::Avi, "video.avi");
        QCOMPARE(dropOn(videoArea, filesData({video})), qMakePair(true, true));
        QCOMPARE(device().fileName(), video);
        QTRY_VERIFY_WITH_TIMEOUT(device().hasVideo(), Waits::eventMs);
        // Now over the picture itself: the video must not keep the drop to itself.
        const QString song = copy(MediaFixtures::Wav, "song.wav");
        QCOMPARE(dropOn(control<QWidget>(mainform, "PaintBox1"), filesData({song, video})), qMakePair(true, true));
        QCOMPARE(device().fileName(), song);
        QCOMPARE(m_player->errors, QStringList());
    }

    void anythingButLocalFilesIsRefused_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("text") << "text";
        QTest::newRow("web address") << "http";
        QTest::newRow("a file and a web address") << "mixed";
    }
    void anythingButLocalFilesIsRefused()
    {
        QFETCH(QString, kind);
        auto *data = new QMimeData;
        if (kind == "text")
            data->setText(copy(MediaFixtures::Wav, "song.wav"));
        else
            data->setUrls(kind == "http" ? QList<QUrl>{QUrl("http://127.0.0.1/song.mp3")}
                                         : QList<QUrl>{QUrl::fromLocalFile(copy(MediaFixtures::Wav, "song.wav")),
                                                       QUrl("http://127.0.0.1/song.mp3")});
        const QString before = device().isOpen() ? device().fileName() : QString();
        QCOMPARE(dropOn(control<QWidget>(mainform, "suiPanel1"), data), qMakePair(false, false));
        QCOMPARE(device().isOpen() ? device().fileName() : QString(), before);
    }

    void aFolderAndFilesDroppedOnTheSongManagerAreAdded()
    {
        const QDir folder(m_songs.filePath("folder"));
        QVERIFY(folder.mkpath("."));
        for (const QString name : {"一.mp3", "二.wav", "notes.txt"})
            QVERIFY(QFile::copy(m_media.path(name.endsWith(".txt") ? MediaFixtures::Garbage : MediaFixtures::Wav),
                                folder.filePath(name)));
        const QString single = copy(MediaFixtures::Wav, "单曲.wav");
        const QString text = m_songs.filePath("readme.txt");
        QVERIFY(QFile::copy(m_media.path(MediaFixtures::Garbage), text));
        singform->show();
        QVERIFY(QTest::qWaitForWindowExposed(singform, Waits::eventMs));
        Library &library = *Windows::library();
        const int before = library.recordCount();
        QCOMPARE(dropOn(singform, filesData({folder.path(), single, text})), qMakePair(true, true));
        QTRY_VERIFY_WITH_TIMEOUT(!singform->isScanning(), Waits::eventMs);
        QCOMPARE(library.recordCount(), before + 3); // the two songs of the folder and the single one
        // The dropped file that is no song is named; the folder's is simply not taken.
        const QStringList notices = std::exchange(m_player->dialogs.notices, {});
        QCOMPARE(notices.size(), 1);
        QVERIFY2(notices.first().contains(QStringLiteral("跳过 1 个文件：不是播放器能播放的歌曲文件。\n") + text),
                 qPrintable(notices.first()));
        QStringList paths;
        for (const SongRecord &record : LibraryStore().loadAll())
            paths << record[SongRecord::Path];
        for (const QString &added : {folder.filePath("一.mp3"), folder.filePath("二.wav"), single})
            QVERIFY2(paths.contains(added), qPrintable(added));
        singform->close();
        QCOMPARE(m_player->errors, QStringList());
    }

    // A folder dropped with a file of it, and dropped again: each song is added once, and
    // the second drop tells they are in the library.
    void songsDroppedTwiceAreAddedOnce()
    {
        const QDir folder(m_songs.filePath("again"));
        QVERIFY(folder.mkpath("."));
        for (const QString name : {"一.mp3", "二.wav"})
            QVERIFY(QFile::copy(m_media.path(MediaFixtures::Wav), folder.filePath(name)));
        singform->show();
        QVERIFY(QTest::qWaitForWindowExposed(singform, Waits::eventMs));
        Library &library = *Windows::library();
        const int before = library.recordCount();
        const QStringList dropped{folder.path(), folder.filePath("一.mp3")};
        QCOMPARE(dropOn(singform, filesData(dropped)), qMakePair(true, true));
        QTRY_VERIFY_WITH_TIMEOUT(!singform->isScanning(), Waits::eventMs);
        QCOMPARE(library.recordCount(), before + 2);
        QCOMPARE(dropOn(singform, filesData(dropped)), qMakePair(true, true));
        QTRY_VERIFY_WITH_TIMEOUT(!singform->isScanning(), Waits::eventMs);
        QCOMPARE(library.recordCount(), before + 2);
        QStringList paths;
        for (const SongRecord &record : LibraryStore().loadAll())
            if (record[SongRecord::Path].startsWith(folder.path() + "/"))
                paths << record[SongRecord::Path];
        paths.sort();
        QCOMPARE(paths, (QStringList{folder.filePath("一.mp3"), folder.filePath("二.wav")}));
        // The first drop's file of the folder was in the library by the time it came up.
        QCOMPARE(m_player->dialogs.notices,
                 (QStringList{QStringLiteral("已添加 2 首歌曲。\n已在歌曲库中 1 首，没有重复添加。"),
                              QStringLiteral("已添加 0 首歌曲。\n已在歌曲库中 3 首，没有重复添加。")}));
        singform->close();
        QCOMPARE(m_player->errors, QStringList());
    }

    // A drag over the side panel's bar brings it out, so that what it holds can take a drop.
    void aDragOverTheBarBringsThePanelOut()
    {
        auto *side = control<SideChannel>(mainform, "suiSideChannel1");
        QTRY_VERIFY_WITH_TIMEOUT(!side->isExpanded(), Waits::eventMs);
        auto *dragged = filesData({m_media.toneOf(60)});
        const QPoint bar = side->mapTo(mainform, QPoint(SideChannel::BarWidth / 2, side->height() / 2));
        QDragEnterEvent enterBar(bar, Qt::CopyAction, dragged, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(mainform->windowHandle(), &enterBar);
        QTRY_VERIFY_WITH_TIMEOUT(side->isExpanded() && side->width() >= side->expandedWidth(), Waits::eventMs);
        QDragLeaveEvent leave;
        QCoreApplication::sendEvent(mainform->windowHandle(), &leave);
        delete dragged;
    }

    void libraryFilesDroppedOnTheQueueAreRequested()
    {
        // A long song plays, so the requests wait.
        m_player->dialogs.openAnswers = {m_media.toneOf(60)};
        click(mainform, "b1");
        Windows::library()->LoadPlaylist();
        const QStringList paths = Windows::library()->playlistPaths()->stringList();
        QVERIFY(paths.size() >= 2);
        // 已点 brings the panel out on the queue, which takes the drop.
        click(mainform, "requestsButton");
        auto *side = control<SideChannel>(mainform, "suiSideChannel1");
        auto *dragged = filesData({paths[1], paths[0]});
        QTRY_VERIFY_WITH_TIMEOUT(side->isExpanded() && side->width() >= side->expandedWidth(), Waits::eventMs);
        QWidget *queue = control<QWidget>(mainform, "requests");
        QVERIFY(queue->isVisible());
        QCOMPARE(dropOn(queue, dragged), qMakePair(true, true));
        const QList<qint64> records = Windows::library()->playlistRows().records();
        // Both wait, in the order dropped.
        QCOMPARE(Windows::library()->requests().records(), (QList<qint64>{records[1], records[0]}));
        click(mainform, "requestsButton");
    }
};

QTEST_MAIN(TestDrops)
#include "tst_drops.moc"
