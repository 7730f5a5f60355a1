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
#include "ui/SongLineDelegate.h"
#include "ui/Windows.h"

#include <QDir>
#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QListView>
#include <QToolButton>
#include <QLineEdit>
#include <QSignalSpy>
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
        // A cover, last in table order, short enough to be sung in a test.
        QVERIFY(QDir(m_songs.path()).mkdir("cover"));
        m_paths.append(m_songs.filePath("cover/甜蜜蜜.wav"));
        QVERIFY(QFile::copy(m_media.toneOf(4), m_paths.last()));
        storeSong(*Windows::library(), m_paths.last(), "黎明", "国语");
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
        // As a singer reads it: no item number, no extension, and who sings it.
        QCOMPARE(shown(), QStringList{"长城长 — 董文华"});
        const QModelIndex first = list()->model()->index(0, 0);
        QCOMPARE(first.data(Qt::ToolTipRole).toString(), QStringLiteral("长城长 — 董文华\n编号 00004"));
        // The number stands in a column of its own at the row's right end.
        QCOMPARE(first.data(SongLineDelegate::ItemNumberRole).toString(), QStringLiteral("00004"));
        const QRect row = list()->visualRect(first);
        const QImage drawn = list()->viewport()->grab(row).toImage();
        const QImage background = drawn.copy(drawn.width() / 2, 0, 1, 1);
        const auto inked = [&](int fromX, int toX) {
            for (int x = fromX; x < toX; ++x)
                for (int y = 0; y < drawn.height(); ++y)
                    if (drawn.pixel(x, y) != background.pixel(0, 0))
                        return true;
            return false;
        };
        QVERIFY(inked(drawn.width() - drawn.width() / 6, drawn.width()));
        QVERIFY(!inked(drawn.width() / 2, drawn.width() - drawn.width() / 3));
        QTest::keyClick(field(), Qt::Key_Backspace);
        QTest::keyClick(field(), Qt::Key_Backspace);
        QTest::keyClick(field(), Qt::Key_Backspace);
        QTest::keyClicks(field(), "zxy");
        QCOMPARE(shown(), QStringList{"吻别 — 张学友"}); // the singer's initials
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
        QCOMPARE(shown(), QStringList{"月亮代表我的心 — 邓丽君"});
        list()->setCurrentRow(0);
        QTest::mouseDClick(list()->viewport(), Qt::LeftButton, {}, list()->entryRect(0).center());
        QCOMPARE(device().fileName(), m_paths[1]);
        QCOMPARE(Windows::session()->playerState().PlayIndex, 1);
        field()->clear();
    }

    // Of songs with the same title, the one this room has sung comes first, also after
    // the playlist is read again (the count is the library's).
    void theSongSungMostComesFirst()
    {
        const QStringList inTableOrder{"甜蜜蜜 — 邓丽君", "甜蜜蜜 — 黎明"};
        field()->setText(QStringLiteral("tmm"));
        QCOMPARE(shown(), inTableOrder);
        QSignalSpy sung(Windows::library(), &Library::songSung);
        list()->setCurrentRow(1);
        QTest::mouseDClick(list()->viewport(), Qt::LeftButton, {}, list()->entryRect(1).center());
        QCOMPARE(device().fileName(), m_paths.last());
        // Heard for half its four seconds.
        QTRY_COMPARE_WITH_TIMEOUT(sung.count(), 1, Waits::eventMs);
        const QStringList coverFirst{"甜蜜蜜 — 黎明", "甜蜜蜜 — 邓丽君"};
        QTRY_COMPARE_WITH_TIMEOUT(shown(), coverFirst, Waits::eventMs);
        QSignalSpy loaded(Windows::library(), &Library::playlistLoaded);
        Windows::library()->LoadPlaylist();
        QTRY_COMPARE_WITH_TIMEOUT(loaded.count(), 1, Waits::eventMs);
        QTRY_VERIFY_WITH_TIMEOUT(finder()->isReady(), Waits::eventMs);
        QTRY_COMPARE_WITH_TIMEOUT(shown(), coverFirst, Waits::eventMs);
        field()->clear();
    }

    // Escape puts the search away and gives the keys back to the window, so the side
    // panel is let go and the player's keys work again.
    void escapeGivesTheKeysBack()
    {
        auto *side = control<SideChannel>(mainform, "suiSideChannel1");
        QTest::keyClick(mainform, Qt::Key_F, Qt::ControlModifier);
        QTRY_VERIFY_WITH_TIMEOUT(field()->hasFocus(), Waits::eventMs);
        QTest::keyClicks(field(), "tmm");
        QVERIFY(side->isHeld());
        QTest::keyClick(field(), Qt::Key_Escape);
        QCOMPARE(field()->text(), QString());
        QVERIFY(!field()->hasFocus());
        QVERIFY(!side->isHeld());
        QCOMPARE(QApplication::focusWidget(), mainform);
    }

    // A search that finds nothing says so, with what was typed.
    void nothingFoundSaysSo()
    {
        auto *nothing = list()->findChild<QLabel *>("nothingFound");
        QVERIFY(nothing);
        field()->setText(QStringLiteral("qqqq"));
        QVERIFY(shown().isEmpty());
        QVERIFY(nothing->isVisible());
        QCOMPARE(nothing->text(), QStringLiteral("没有找到“qqqq”"));
        field()->setText(QStringLiteral("tmm"));
        QVERIFY(nothing->isHidden());
        field()->clear();
        QVERIFY(nothing->isHidden());
    }

    // F2, 已点 on the panel or in the caption strip brings the panel out on the queue, and
    // it stays out until put away (F2 again, or Escape).
    void theQueueComesOutAndGoesAway_data()
    {
        QTest::addColumn<QString>("bringOut");
        QTest::addColumn<QString>("putAway");
        QTest::newRow("F2, F2") << "F2" << "F2";
        QTest::newRow("the strip's 已点, Escape") << "strip" << "Escape";
    }
    void theQueueComesOutAndGoesAway()
    {
        QFETCH(QString, bringOut);
        QFETCH(QString, putAway);
        auto *side = control<SideChannel>(mainform, "suiSideChannel1");
        auto *queue = control<QWidget>(mainform, "requests");
        mainform->setFocus();
        if (bringOut == "F2")
            QTest::keyClick(mainform, Qt::Key_F2);
        else
            control<QToolButton>(mainform, "showQueue")->click();
        QVERIFY(queue->isVisible());
        QVERIFY(side->isHeld());
        QTRY_VERIFY_WITH_TIMEOUT(side->isExpanded(), Waits::eventMs);
        if (putAway == "F2") {
            QTest::keyClick(mainform, Qt::Key_F2);
        } else {
            // As after a click on the queue: its list has the keyboard.
            auto *lines = queue->findChild<QListView *>();
            QVERIFY(lines);
            lines->setFocus();
            QTest::keyClick(lines, Qt::Key_Escape);
        }
        QVERIFY(queue->isHidden());
        QVERIFY(!side->isHeld());
    }

    // 点歌 in the caption strip, always in view, takes the keyboard to the search field.
    void theStripsFindTakesTheKeys()
    {
        auto *side = control<SideChannel>(mainform, "suiSideChannel1");
        control<QToolButton>(mainform, "findSong")->click();
        QTRY_VERIFY_WITH_TIMEOUT(field()->hasFocus(), Waits::eventMs);
        QVERIFY(side->isHeld());
        QTest::keyClick(field(), Qt::Key_Escape);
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
