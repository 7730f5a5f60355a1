// A media root that does not answer (a hung network mount) is said once and its files
// count as missing, while the room's thread never waits for more than a moment; once it
// answers again that is said too.
#include "desktop/RoomSettings.h"
#include "library/MediaReach.h"
#include "tests/support/Waits.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <condition_variable>
#include <mutex>

namespace {

// A mount that hangs every look until it is let go.
class HungMount {
public:
    MediaReach::Look look()
    {
        return [this](const std::string &, MediaReach::What) {
            std::unique_lock lock(m_mutex);
            m_free.wait(lock, [this] { return m_letGo; });
            return true;
        };
    }
    void letGo()
    {
        std::lock_guard lock(m_mutex);
        m_letGo = true;
        m_free.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_free;
    bool m_letGo = false;
};

} // namespace

class TestMediaReach : public QObject {
    Q_OBJECT

private slots:
    // Each room says where it mounts the roots, in room.ini; a line that makes no sense
    // is left out, and what the song manager sets is read back the same.
    void theRoomsRootsComeFromItsSettings()
    {
        QTemporaryDir config;
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
        QVERIFY(QDir(config.path()).mkpath("vanto"));
        QFile ini(RoomSettings::file());
        QVERIFY(ini.open(QIODevice::WriteOnly));
        ini.write("[media]\n歌库=/mnt/ktv\n新歌=relative/path\n");
        ini.close();
        RoomSettings room = RoomSettings::load();
        QCOMPARE(room.mediaRoots.roots(), (QList<MediaRoots::Root>{{"歌库", "/mnt/ktv"}}));
        QVERIFY(room.mediaRoots.add("新歌", "/media/new"));
        room.saveMediaRoots();
        QCOMPARE(RoomSettings::load().mediaRoots, room.mediaRoots);
    }

    void aHungRootIsSaidOnceAndItsFilesAreMissing()
    {
        HungMount mount;
        MediaReach reach(mount.look());
        MediaRoots roots;
        QVERIFY(roots.add("远程", "/mnt/remote"));
        QSignalSpy unreachable(&reach, &MediaReach::unreachable);
        QSignalSpy reachable(&reach, &MediaReach::reachable);
        reach.watch(roots);
        // Asked before the watch found out: the look hangs, the answer does not.
        QVERIFY(!reach.exists("/mnt/remote/a.mp3", "远程"));
        QTRY_COMPARE_WITH_TIMEOUT(unreachable.count(), 1, Waits::eventMs);
        QCOMPARE(unreachable.first().value(1).toString(), "/mnt/remote");
        QVERIFY(!reach.isReachable("远程"));
        QVERIFY(!reach.exists("/mnt/remote/b.mp3", "远程")); // without a look
        mount.letGo();
        QTRY_COMPARE_WITH_TIMEOUT(reachable.count(), 1, Waits::eventMs);
        QCOMPARE(unreachable.count(), 1); // said once, however long it hung
        QVERIFY(reach.isReachable("远程"));
        QVERIFY(reach.exists("/mnt/remote/a.mp3", "远程"));
    }

    void anEmptyMountPointIsNotMounted()
    {
        QTemporaryDir mountPoint;
        MediaReach reach;
        MediaRoots roots;
        QVERIFY(roots.add("歌库", mountPoint.path()));
        QSignalSpy unreachable(&reach, &MediaReach::unreachable);
        QSignalSpy reachable(&reach, &MediaReach::reachable);
        reach.watch(roots);
        QTRY_COMPARE_WITH_TIMEOUT(unreachable.count(), 1, Waits::eventMs);
        // Mounted: something is there.
        QFile song(mountPoint.filePath("a.mp3"));
        QVERIFY(song.open(QIODevice::WriteOnly));
        song.close();
        QTRY_COMPARE_WITH_TIMEOUT(reachable.count(), 1, Waits::eventMs);
        QVERIFY(reach.exists(mountPoint.filePath("a.mp3"), "歌库"));
        QVERIFY(!reach.exists(mountPoint.filePath("b.mp3"), "歌库"));
    }
};

QTEST_GUILESS_MAIN(TestMediaReach)
#include "tst_mediareach.moc"
