// The main window with a library of a million songs: the playlist holds every record at
// its index (names in sb, paths in sing), a double-click plays the entry's own file with
// its details and its place in the status bar, the advance wraps from the last entry to
// the first, the search finds the last song by its item number, any row is scrolled to
// and comes back into view after a search, and a song another
// player adds is read in the background while the window goes on answering.
#include "library/Library.h"
#include "library/SongIndex.h"
#include "session/PlaybackSession.h"
#include "tests/support/GeneratedLibrary.h"
#include "tests/support/MediaFixtures.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/TestSupport.h"
#include "tests/support/Waits.h"
#include "ui/MainWindow.h"
#include "ui/PlaylistBox.h"
#include "ui/SkinStatusBar.h"
#include "ui/SongFinder.h"
#include "ui/Windows.h"

#include <QCheckBox>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {
constexpr int Songs = 1000000;

QString nameOf(int item)
{
    return QStringLiteral("%1-歌%2.mp3").arg(item, 5, 10, QLatin1Char('0')).arg(item);
}
} // namespace

class TestMillionSongs : public QObject {
    Q_OBJECT
    TestEnvironment m_env;
    MediaFixtures m_media;
    QTemporaryDir m_songs;
    // Entries whose records name a real file, by index.
    QMap<int, QString> m_playable;
    std::unique_ptr<ShownPlayer> m_player;

    PlaylistBox *names() { return control<PlaylistBox>(mainform, "sb"); }
    PlaylistBox *paths() { return control<PlaylistBox>(mainform, "sing"); }
    MediaDevice &device() { return *part<MediaDevice>(Windows::session(), "MediaPlayer1"); }

    void fillLibrary()
    {
        for (const int index : {0, Songs / 2, Songs - 1}) {
            const QString file = m_songs.filePath(nameOf(index + 1));
            QVERIFY(QFile::copy(m_media.toneOf(60), file));
            m_playable.insert(index, file);
        }
        QCOMPARE(writeGeneratedLibrary(Songs, m_playable), QString());
    }

    QString pathOf(int index) const
    {
        return m_playable.value(index, QStringLiteral("/songs/歌%1.mp3").arg(index + 1));
    }

private slots:
    void initTestCase()
    {
        m_env.writeMpvConfig(TestEnvironment::nullAudioConfig());
        fillLibrary();
        m_player = std::make_unique<ShownPlayer>();
        QVERIFY(m_player->errors.isEmpty());
    }

    void cleanupTestCase() { m_player.reset(); }

    void everyRecordIsAtItsIndex_data()
    {
        QTest::addColumn<int>("index");
        for (const int index : {0, 1, 4242, Songs / 2, Songs - 2, Songs - 1})
            QTest::addRow("%d", index) << index;
    }
    void everyRecordIsAtItsIndex()
    {
        QFETCH(int, index);
        QCOMPARE(names()->count(), Songs);
        QCOMPARE(paths()->count(), Songs);
        QCOMPARE(names()->text(index), nameOf(index + 1));
        QCOMPARE(paths()->text(index), pathOf(index));
    }

    void theLastEntryPlaysWithItsDetailsAndTheAdvanceWraps()
    {
        names()->setCurrentRow(Songs - 1);
        mainform->sbDblClick();
        QCOMPARE(device().fileName(), pathOf(Songs - 1));
        QCOMPARE(Windows::session()->playerState().PlayIndex, Songs - 1);
        QCOMPARE(control<QLineEdit>(mainform, "e1")->text(), nameOf(Songs));
        QCOMPARE(control<SkinStatusBar>(mainform, "st")->panelText(1), QStringLiteral(" 第1000000首  共1000000首"));

        control<QCheckBox>(mainform, "cyc")->setChecked(true);
        device().next();
        Windows::session()->Timer1Timer();
        QCOMPARE(Windows::session()->playerState().PlayIndex, 0);
        QCOMPARE(device().fileName(), pathOf(0));
    }

    void theSearchFindsTheLastSongByItsNumber()
    {
        auto *finder = part<SongFinder>(mainform, "finder");
        QTRY_VERIFY_WITH_TIMEOUT(finder->isReady(), Waits::eventMs);
        control<QLineEdit>(mainform, "search")->setText(QString::number(Songs));
        QCOMPARE(finder->results()->playlistRow(0), Songs - 1);
        // Read as a singer reads it: the title without number and extension, and its singer.
        QVERIFY2(names()->text(0).startsWith(QStringLiteral("歌%1 — ").arg(Songs)), qPrintable(names()->text(0)));
        control<QLineEdit>(mainform, "search")->clear();
    }

    // Any row of the million is reached at once: scrolled to, double-clicked where it is
    // drawn, it plays with its details and place; after a search, the playlist comes
    // back with it in view.
    void anyRowPlaysFromWhereItIsDrawnAndComesBackAfterASearch_data()
    {
        QTest::addColumn<int>("index");
        for (const int index : {0, Songs / 2, Songs - 1})
            QTest::addRow("%d", index) << index;
    }
    void anyRowPlaysFromWhereItIsDrawnAndComesBackAfterASearch()
    {
        QFETCH(int, index);
        names()->scrollTo(names()->model()->index(index, 0));
        QVERIFY(names()->viewport()->rect().contains(names()->entryRect(index)));
        // As a hand double-clicks: a click, then the second press.
        const QPoint where = names()->entryRect(index).center();
        QTest::mouseClick(names()->viewport(), Qt::LeftButton, {}, where);
        QTest::mouseDClick(names()->viewport(), Qt::LeftButton, {}, where);
        QCOMPARE(Windows::session()->playerState().PlayIndex, index);
        QCOMPARE(device().fileName(), pathOf(index));
        QCOMPARE(control<QLineEdit>(mainform, "e1")->text(), nameOf(index + 1));
        QCOMPARE(control<SkinStatusBar>(mainform, "st")->panelText(1),
                 QStringLiteral(" 第%1首  共%2首").arg(index + 1).arg(Songs));

        auto *finder = part<SongFinder>(mainform, "finder");
        QTRY_VERIFY_WITH_TIMEOUT(finder->isReady(), Waits::eventMs);
        auto *search = control<QLineEdit>(mainform, "search");
        search->setText(QString::number(Songs / 3));
        QCOMPARE(names()->count(), 1);
        search->clear();
        QCOMPARE(names()->count(), Songs);
        QVERIFY(names()->viewport()->rect().contains(names()->entryRect(index)));
    }

    // Another player adds a song: the window takes it as one change, read in the
    // background, with no reading of the million rows; the playlist, its search and the
    // playing entry follow.
    void aChangeElsewhereIsTakenWithoutReadingTheLibrary()
    {
        const int playing = Windows::session()->playerState().PlayIndex;
        QSignalSpy followed(Windows::library(), &Library::playlistFollowed);
        QSignalSpy reloaded(Windows::library(), &Library::playlistLoaded);
        QSignalSpy indexed(&Windows::library()->songIndex(), &SongIndex::changed);
        {
            QSqlDatabase other = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("other player"));
            other.setDatabaseName(libraryFile());
            QVERIFY(other.open());
            QSqlQuery add(other);
            QVERIFY(add.exec(QStringLiteral("INSERT INTO play (itemno, name, path) "
                                            "VALUES ('1000001', '1000001-新歌.mp3', '/songs/新歌.mp3')")));
        }
        QSqlDatabase::removeDatabase(QStringLiteral("other player"));

        QTRY_VERIFY_WITH_TIMEOUT(followed.count() > 0, Waits::eventMs);
        QCOMPARE(reloaded.count(), 0);
        QCOMPARE(names()->count(), Songs + 1);
        QCOMPARE(names()->text(Songs), QStringLiteral("1000001-新歌.mp3"));
        QCOMPARE(Windows::session()->playerState().PlayIndex, playing);
        QTRY_VERIFY_WITH_TIMEOUT(indexed.count() > 0 && Windows::library()->songIndex().isReady(), Waits::eventMs);
        QCOMPARE(Windows::library()->songIndex().find(QStringLiteral("1000001")), QList<int>{Songs});
    }
};

QTEST_MAIN(TestMillionSongs)
#include "tst_millionsongs.moc"
