// 点歌 in the real main window: typing in the search field above the playlist shows the
// matching songs, Enter takes the first (at once, as nothing plays yet), the advance
// afterwards goes on in table order, and Escape brings the whole playlist back. The side
// panel stays out while typing.
#include "library/Library.h"
#include "session/PlaybackSession.h"
#include "tests/support/MediaFixtures.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/TestSupport.h"
#include "tests/support/Waits.h"
#include "ui/MainWindow.h"
#include "ui/PlaylistBox.h"
#include "ui/SideChannel.h"
#include "ui/SongFinder.h"
#include "ui/Windows.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

class TestSearch : public QObject {
    Q_OBJECT
    TestEnvironment m_env;
    MediaFixtures m_media;
    QTemporaryDir m_songs;
    QStringList m_paths;
    std::unique_ptr<ShownPlayer> m_player;

    QLineEdit *field() { return control<QLineEdit>(mainform, "search"); }
    PlaylistBox *list() { return control<PlaylistBox>(mainform, "sb"); }
    SongFinder *finder() { return part<SongFinder>(mainform, "finder"); }
    MediaDevice &device() { return *part<MediaDevice>(Windows::session(), "MediaPlayer1"); }

    QStringList shown()
    {
        QStringList names;
        for (int row = 0; row < list()->count(); ++row)
            names.append(list()->text(row));
        return names;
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
            QVERIFY(QFile::copy(m_media.path(name.endsWith(".mp3") ? MediaFixtures::Mp3 : MediaFixtures::Wav), path));
            m_paths.append(path);
            storeSong(*Windows::library(), path, singer, "国语");
        }
        Windows::library()->LoadPlaylist();
        QTRY_VERIFY_WITH_TIMEOUT(finder()->isReady(), Waits::eventMs);
        // Typed into as a user does: the window has the keyboard.
        mainform->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(mainform, Waits::eventMs));
    }

    void cleanupTestCase() { m_player.reset(); }

    void typingFiltersEnterPlaysEscapeRestores()
    {
        auto *side = control<SideChannel>(mainform, "suiSideChannel1");
        field()->setFocus();
        QTRY_VERIFY_WITH_TIMEOUT(side->isExpanded(), Waits::eventMs); // out while typing
        QTest::keyClicks(field(), "ccc");
        QCOMPARE(shown(), QStringList{"00004-长城长.mp3"});
        QTest::keyClick(field(), Qt::Key_Backspace);
        QTest::keyClick(field(), Qt::Key_Backspace);
        QTest::keyClick(field(), Qt::Key_Backspace);
        QTest::keyClicks(field(), "zxy");
        QCOMPARE(shown(), QStringList{"00003-吻别.wav"}); // the singer's initials
        QVERIFY(side->isExpanded());

        QTest::keyClick(field(), Qt::Key_Return);
        QCOMPARE(device().fileName(), m_paths[2]);
        QCOMPARE(Windows::session()->playerState().PlayIndex, 2); // its place in the whole playlist

        // The advance goes on in the table's order, not the results'.
        device().next();
        Windows::session()->Timer1Timer();
        QCOMPARE(device().fileName(), m_paths[3]);
        QCOMPARE(Windows::session()->playerState().PlayIndex, 3);

        QTest::keyClick(field(), Qt::Key_Escape);
        QCOMPARE(field()->text(), QString());
        QCOMPARE(shown().size(), m_paths.size());
    }

    void doubleClickOnAResultPlaysIt()
    {
        field()->setText(QStringLiteral("月亮"));
        QCOMPARE(shown(), QStringList{"00002-月亮代表我的心.mp3"});
        list()->setCurrentRow(0);
        QTest::mouseDClick(list()->viewport(), Qt::LeftButton, {}, list()->entryRect(0).center());
        QCOMPARE(device().fileName(), m_paths[1]);
        QCOMPARE(Windows::session()->playerState().PlayIndex, 1);
        field()->clear();
    }

    void shortcutFocusesTheField()
    {
        list()->setFocus();
        QTest::keyClick(mainform, Qt::Key_F, Qt::ControlModifier);
        QTRY_VERIFY_WITH_TIMEOUT(field()->hasFocus(), Waits::eventMs);
    }
};

QTEST_MAIN(TestSearch)
#include "tst_search.moc"
