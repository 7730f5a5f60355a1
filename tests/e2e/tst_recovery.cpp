// The real program and its rename journal: a rename left by a run that ended without
// giving the name back is undone at the next start, and termination signals end the
// program even while a modal box is open.
#include "tests/support/MediaFixtures.h"
#include "tests/support/Waits.h"
#include "tests/support/X11Windows.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <memory>

namespace {
const QString mainTitle = QStringLiteral("Vanto播放器");
// Error boxes carry the application title, which comes from the executable's name.
const QString boxTitle = QStringLiteral("vanto");
} // namespace

class TestRecovery : public QObject {
    Q_OBJECT
    MediaFixtures m_media;
    std::unique_ptr<QTemporaryDir> m_home;
    std::unique_ptr<QProcess> m_program;

    QString home(const QString &path) const { return m_home->filePath(path); }
    QString journalOf(const QString &title) const
    {
        return home("state/vanto/" + title + ".renames");
    }

    // Writes the journal as a run that was killed while `dat` played under its .mpeg
    // name leaves it, and puts the file there under that name.
    void leaveRename(const QString &title, const QString &dat, bool datNameTaken = false)
    {
        const QString mpeg = QString(dat).replace(".dat", ".mpeg");
        QVERIFY(QFile::copy(m_media.path(MediaFixtures::Dat), mpeg));
        if (datNameTaken)
            QVERIFY(QFile::copy(m_media.path(MediaFixtures::Mpeg), dat));
        QVERIFY(QDir().mkpath(home("state/vanto")));
        QFile journal(journalOf(title));
        QVERIFY(journal.open(QIODevice::WriteOnly));
        journal.write(QJsonDocument(QJsonObject{{"from", dat}, {"to", mpeg}}).toJson());
    }

    void leaveUnusableLibrary()
    {
        const QString library = home("data/vanto/player/play.db");
        QVERIFY(QDir().mkpath(QFileInfo(library).path()));
        QFile file(library);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(4096, '\x5a'));
    }

    qint64 start()
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_CONFIG_HOME", home("config"));
        env.insert("XDG_DATA_HOME", home("data"));
        env.insert("XDG_STATE_HOME", home("state"));
        env.insert("XDG_RUNTIME_DIR", home("run"));
        m_program = std::make_unique<QProcess>();
        m_program->setProcessEnvironment(env);
        m_program->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_program->start(QStringLiteral(VANTO_EXECUTABLE), {});
        return m_program->waitForStarted(Waits::eventMs) ? m_program->processId() : 0;
    }

private slots:
    void initTestCase() { QVERIFY(!m_media.path(MediaFixtures::Dat).isEmpty()); }

    void init()
    {
        m_home = std::make_unique<QTemporaryDir>();
        QVERIFY(QDir().mkpath(home("run")));
        QFile::setPermissions(home("run"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QVERIFY(QDir().mkpath(home("media")));
    }

    void cleanup()
    {
        if (m_program) {
            m_program->kill();
            m_program->waitForFinished();
        }
        m_program.reset();
        m_home.reset();
    }

    void leftoverRenameIsGivenBackBeforeTheWindowShows()
    {
        const QString dat = home("media/卡拉OK 01.dat");
        leaveRename(boxTitle, dat);
        // A copy started from another executable name keeps its own journal.
        const QString othersDat = home("media/other.dat");
        leaveRename("Vanto-copy", othersDat);

        const qint64 pid = start();
        QVERIFY(pid > 0);
        QVERIFY(waitForMappedWindow(pid, mainTitle, Waits::eventMs));
        // The window only comes up after the mending, and with no box before it.
        QVERIFY(QFile::exists(dat));
        QVERIFY(!QFile::exists(QString(dat).replace(".dat", ".mpeg")));
        QVERIFY(!QFile::exists(journalOf(boxTitle)));
        QVERIFY(QFile::exists(journalOf("Vanto-copy")));
        QVERIFY(QFile::exists(home("media/other.mpeg")));
        QVERIFY(!QFile::exists(othersDat));
    }

    void terminationEndsTheProgramFromAModalBox_data()
    {
        QTest::addColumn<QList<int>>("signalsSent");
        QTest::addColumn<bool>("leftoverBox"); // the box is the start-up mending's

        QTest::newRow("SIGTERM over the library's error box") << QList<int>{SIGTERM} << false;
        QTest::newRow("SIGINT over the library's error box") << QList<int>{SIGINT} << false;
        QTest::newRow("SIGHUP over the library's error box") << QList<int>{SIGHUP} << false;
        QTest::newRow("SIGTERM, then SIGINT while quitting")
            << QList<int>{SIGTERM, SIGINT} << false;
        QTest::newRow("SIGTERM over the box of a rename left behind")
            << QList<int>{SIGTERM} << true;
    }
    void terminationEndsTheProgramFromAModalBox()
    {
        QFETCH(QList<int>, signalsSent);
        QFETCH(bool, leftoverBox);
        const QString dat = home("media/kept.dat");
        if (leftoverBox)
            leaveRename(boxTitle, dat, true); // both names taken: said, both left
        else
            leaveUnusableLibrary();

        const qint64 pid = start();
        QVERIFY(pid > 0);
        QVERIFY(waitForMappedWindow(pid, boxTitle, Waits::eventMs));
        QElapsedTimer clock;
        clock.start();
        for (const int number : signalsSent)
            QCOMPARE(::kill(pid_t(pid), number), 0);
        QVERIFY(m_program->waitForFinished(Waits::eventMs));
        qInfo("ended %lld ms after the signal", clock.elapsed());
        QCOMPARE(m_program->exitStatus(), QProcess::NormalExit);
        QCOMPARE(m_program->exitCode(), 0);
        if (leftoverBox) {
            QVERIFY(QFile::exists(dat));
            QVERIFY(QFile::exists(QString(dat).replace(".dat", ".mpeg")));
            QVERIFY(!QFile::exists(journalOf(boxTitle))); // said once, not at every start
        }
    }
};

QTEST_GUILESS_MAIN(TestRecovery)
#include "tst_recovery.moc"
