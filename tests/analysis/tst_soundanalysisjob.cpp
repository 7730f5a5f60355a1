// The background analysis over a real library file: every song once, resumed where it
// stopped, the playing song first, a moved file known again, a bad file recorded once,
// and the operator's choice never overwritten.
#include "analysis/SoundAnalysisJob.h"
#include "analysis/SoundProcess.h"
#include "library/Library.h"
#include "library/LibraryStore.h"
#include "tests/support/MediaFixtures.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/TestSupport.h"
#include "tests/support/Waits.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QProcess>
#include <QTest>

#include <sched.h>

#include <memory>

using VoiceAt = MediaFixtures::VoiceAt;

// As the player analyses: the program itself in a process of its own.
SongSound inChild(const QString &file, const std::atomic<bool> &canceled)
{
    // At the priority of the test: what the job does is under test here, not how it
    // yields (a machine busy on every core would hold an idle-priority child back).
    return SoundProcess::analyse(VANTO_EXECUTABLE, file, canceled, SoundProcess::Priority::Normal);
}

class TestSoundAnalysisJob : public QObject {
    Q_OBJECT
    std::unique_ptr<TestEnvironment> m_env;
    MediaFixtures m_media;
    std::unique_ptr<QTemporaryDir> m_songs;
    std::unique_ptr<Library> m_library;

    // A copy of `original` in the songs' folder under `name`, stored in the library.
    QString addSong(const QString &original, const QString &name)
    {
        const QString path = m_songs->filePath(name);
        if (!QFile::copy(original, path))
            return {};
        storeSong(*m_library, path);
        return path;
    }

    // What a job analysed until it caught up with the library.
    static QStringList analysedUntilCaughtUp(SoundAnalysisJob &job)
    {
        QStringList paths;
        connect(&job, &SoundAnalysisJob::analysed, &job, [&](const QString &path) { paths << path; });
        QSignalSpy caughtUp(&job, &SoundAnalysisJob::caughtUp);
        job.start();
        if (!QTest::qWaitFor([&] { return !caughtUp.isEmpty(); }, Waits::eventMs * 6))
            qWarning() << "the analysis did not catch up";
        return paths;
    }

private slots:
    void init()
    {
        m_env = std::make_unique<TestEnvironment>();
        m_songs = std::make_unique<QTemporaryDir>();
        m_library = std::make_unique<Library>();
    }
    void cleanup()
    {
        m_library.reset();
        m_songs.reset();
    }

    void everySongOnceResumedWhereItStopped()
    {
        const QStringList songs{addSong(m_media.karaokeSongOf(VoiceAt::Left, ".wav", 6), "左.wav"),
                                addSong(m_media.karaokeSongOf(VoiceAt::SecondTrack, ".mkv", 6), "双音轨.mkv"),
                                addSong(m_media.karaokeSongOf(VoiceAt::Right, ".wav", 6), "右.wav")};
        // The operator chose before any analysis: the choice stays.
        m_library->sounds().storeChoice(songs[1], Rendition::Second);
        QStringList first;
        {
            SoundAnalysisJob job(*m_library, inChild, SoundProcess::endChild);
            connect(&job, &SoundAnalysisJob::analysed, &job, [&](const QString &path) { first << path; });
            job.start();
            QVERIFY(QTest::qWaitFor([&] { return !first.isEmpty(); }, Waits::eventMs * 4));
        } // stopped in the middle of the next song
        QCOMPARE(first.first(), songs[0]);
        SoundAnalysisJob again(*m_library, inChild, SoundProcess::endChild);
        const QStringList rest = analysedUntilCaughtUp(again);
        QCOMPARE(first + rest, songs);

        const auto accompaniment = [&](const QString &path) {
            return m_library->sounds().soundOf(path).value_or(SongSound()).accompaniment;
        };
        QCOMPARE(accompaniment(songs[0]), SongSound::Accompaniment::Second);
        QCOMPARE(accompaniment(songs[1]), SongSound::Accompaniment::First);
        QCOMPARE(accompaniment(songs[2]), SongSound::Accompaniment::First);
        QCOMPARE(m_library->sounds().soundOf(songs[1])->chosen, std::optional<Rendition>(Rendition::Second));
    }

    void thePlayingSongIsMeasuredFirst()
    {
        QStringList songs;
        for (const QString name : {"一.wav", "二.wav", "三.wav"})
            songs << addSong(m_media.karaokeSongOf(VoiceAt::Nowhere, ".wav", 4), name);
        SoundAnalysisJob job(*m_library, inChild, SoundProcess::endChild);
        job.measureNext(songs[2]);
        const QStringList analysed = analysedUntilCaughtUp(job);
        QCOMPARE(analysed, (QStringList{songs[2], songs[0], songs[1]}));
    }

    // A file moved (same size and time) keeps what was known, also the operator's choice.
    void aMovedFileIsKnownAgain()
    {
        const QString before = addSong(m_media.karaokeSongOf(VoiceAt::FirstTrack, ".mkv", 4), "旧.mkv");
        {
            SoundAnalysisJob job(*m_library, inChild, SoundProcess::endChild);
            QCOMPARE(analysedUntilCaughtUp(job), QStringList{before});
        }
        m_library->sounds().storeChoice(before, Rendition::First);
        const QString after = QDir(m_songs->path()).filePath("新目录/新.mkv");
        QVERIFY(QDir().mkpath(QFileInfo(after).path()));
        QVERIFY(QFile::rename(before, after));
        LibraryStore store;
        const qint64 rowId = store.loadEntries().rowId(0);
        SongRecord record = store.load(rowId);
        record.values[SongRecord::Path] = after;
        store.update(rowId, record);

        SoundAnalysisJob job(*m_library, inChild, SoundProcess::endChild);
        QCOMPARE(analysedUntilCaughtUp(job), QStringList{after});
        QVERIFY(!m_library->sounds().soundOf(before));
        const SongSound moved = m_library->sounds().soundOf(after).value_or(SongSound());
        QCOMPARE(moved.chosen, std::optional<Rendition>(Rendition::First));
        QCOMPARE(moved.accompaniment, SongSound::Accompaniment::Second);
    }

    void aFileThatCannotBeReadIsRecordedOnce()
    {
        const QString bad = addSong(m_media.path(MediaFixtures::Garbage), "坏.avi");
        {
            SoundAnalysisJob job(*m_library, inChild, SoundProcess::endChild);
            QCOMPARE(analysedUntilCaughtUp(job), QStringList{bad});
        }
        const SongSound sound = m_library->sounds().soundOf(bad).value_or(SongSound());
        QVERIFY(sound.analysed);
        QVERIFY2(sound.failure.contains("无法分析"), qPrintable(sound.failure));
        SoundAnalysisJob again(*m_library, inChild, SoundProcess::endChild);
        QCOMPARE(analysedUntilCaughtUp(again), QStringList());
    }

    // The player's own child runs at the lowest priority the machine has; asked without
    // --when-idle (a person at the command line) it runs as anything else does, and
    // answers.
    void theJobsChildRunsOnlyWhenTheMachineIsIdle()
    {
        QProcess job;
        job.start(VANTO_EXECUTABLE, {"--analyse-sound", "-", "--when-idle"});
        QVERIFY(job.waitForStarted());
        // Not waited on for an answer: on a machine busy on every core it has none to give.
        QTRY_COMPARE_WITH_TIMEOUT(sched_getscheduler(pid_t(job.processId())), SCHED_IDLE, Waits::eventMs);
        job.kill();
        QVERIFY(job.waitForFinished(Waits::eventMs));

        QProcess person;
        person.start(VANTO_EXECUTABLE, {"--analyse-sound", "-"});
        QVERIFY(person.waitForStarted());
        person.write(m_media.karaokeSongOf(VoiceAt::Left, ".wav", 6).toUtf8() + '\n');
        QVERIFY(QTest::qWaitFor([&] { return person.canReadLine(); }, Waits::eventMs * 4));
        QVERIFY(person.readLine().contains("\"analysed\":true"));
        QCOMPARE(sched_getscheduler(pid_t(person.processId())), SCHED_OTHER);
        person.closeWriteChannel();
        QVERIFY(person.waitForFinished(Waits::eventMs));
    }
};

QTEST_GUILESS_MAIN(TestSoundAnalysisJob)
#include "tst_soundanalysisjob.moc"
