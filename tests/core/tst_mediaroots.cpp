// How a room names the song server's files: in a root's form under a mount it maps, as
// they are otherwise, and never outside the mount.
#include "core/MediaRoots.h"

#include <QTest>

// Qt Test runs each slot once per row of the _data slot that bears its name, and QFETCH reads the
// columns by the names given there.
class TestMediaRoots : public QObject {
    Q_OBJECT

    static MediaRoots room()
    {
        MediaRoots roots;
        // One mount has a closing slash and the next has none; the rows below expect a single
        // slash after either.
        roots.add("歌库", "/mnt/ktv/");
        roots.add("新歌", "/mnt/ktv/new"); // inside the other: the longer one wins
        roots.add("盘", "/");
        return roots;
    }

private slots:
    void aFileIsNamedByItsLongestRoot_data()
    {
        QTest::addColumn<QString>("local");
        QTest::addColumn<QString>("stored");
        QTest::newRow("under a root") << "/mnt/ktv/国语/月亮.mpg" << "@歌库/国语/月亮.mpg";
        QTest::newRow("under the inner root") << "/mnt/ktv/new/a.mp4" << "@新歌/a.mp4";
        // /mnt/ktv2 begins with the letters of /mnt/ktv but is another folder, so a match must end
        // at a slash. The file falls to the root / and keeps its whole path after @盘.
        QTest::newRow("a name that only starts alike") << "/mnt/ktv2/a.mp4" << "@盘/mnt/ktv2/a.mp4";
        QTest::newRow("the root of all") << "/srv/a.mp3" << "@盘/srv/a.mp3";
    }
    void aFileIsNamedByItsLongestRoot()
    {
        QFETCH(QString, local);
        QFETCH(QString, stored);
        QCOMPARE(room().libraryForm(local), stored);
        // The way back must give the same path, or a stored name would be lost to the room that
        // wrote it.
        QCOMPARE(room().local(stored), local);
    }

    void aLibraryPathIsReachedThroughThisRoomsMount_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("local");
        QTest::newRow("mapped") << "@歌库/粤语/x.mpg" << "/mnt/ktv/粤语/x.mpg";
        // A root this room does not map comes back unchanged, @ included, not as an empty path.
        QTest::newRow("not mapped here") << "@别处/x.mpg" << "@别处/x.mpg";
        QTest::newRow("absolute, as before") << "/media/songs/x.mpg" << "/media/songs/x.mpg";
        // Both .. steps are dropped and the rest is kept, so the result still lies below /mnt/ktv.
        QTest::newRow("never above the mount") << "@歌库/../../etc/passwd" << "/mnt/ktv/etc/passwd";
        QTest::newRow("the root itself") << "@歌库" << "/mnt/ktv/";
    }
    void aLibraryPathIsReachedThroughThisRoomsMount()
    {
        QFETCH(QString, stored);
        QFETCH(QString, local);
        QCOMPARE(room().local(stored), local);
    }

    void aRootMakesSense_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("taken");
        QTest::newRow("name and folder") << "歌库=/mnt/ktv" << true;
        QTest::newRow("no name") << "=/mnt/ktv" << false;
        QTest::newRow("no folder") << "歌库=" << false;
        QTest::newRow("a relative folder") << "歌库=mnt/ktv" << false;
        QTest::newRow("a slash in the name") << "歌/库=/mnt/ktv" << false;
        QTest::newRow("no pair") << "/mnt/ktv" << false;
    }
    void aRootMakesSense()
    {
        QFETCH(QString, text);
        QFETCH(bool, taken);
        // The rows compare whether a root was read, not the name and folder in it.
        QCOMPARE(MediaRoots::parsed(text).has_value(), taken);
    }
};

QTEST_APPLESS_MAIN(TestMediaRoots)
#include "tst_mediaroots.moc"
