/*
 * Launches the real program as child processes on the X display and judges it from outside: by its
 * windows, its exit codes, its stderr and the files it leaves. Before each test init() lays out a
 * new temporary home, environment() points a copy's XDG directories there, and start() launches
 * the copy and keeps it in m_copies. Copies of one test share a runtime directory, so they find
 * one another but not a program outside the test. Windows are found with xwininfo and xprop and
 * matched to copies by process id, and cleanup() ends the copies before it removes the home they
 * use.
 */
#include "desktop/SingleInstance.h"
#include "tests/support/Waits.h"

#include <QFile>
#include <QLocalSocket>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <signal.h>
#include <sys/stat.h>
#include <vector>

namespace {
const QString mainTitle = QStringLiteral("Vanto播放器");

// Blocks until the tool ends or the wait runs out. The outcome of the wait is not looked at: a
// tool that is not installed yields an empty string, which callers see as "no such window".
QString run(const QString &program, const QStringList &arguments)
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The main title holds non-ASCII characters and the output is decoded as UTF-8 below, so the
    // tool is asked to print in that encoding.
    env.insert(QStringLiteral("LANG"), QStringLiteral("C.UTF-8"));
    process.setProcessEnvironment(env);
    process.start(program, arguments);
    process.waitForFinished(Waits::eventMs);
    return QString::fromUtf8(process.readAllStandardOutput());
}

// Process ids of the mapped top-level windows with the given title. The display is
// shared with other tests, so windows are told apart by their owner's pid.
QList<qint64> windowOwners(const QString &title = mainTitle)
{
    // A process with two matching windows is listed twice, which lets windowsOf() count windows
    // rather than processes.
    QList<qint64> owners;
    // Matches an xwininfo line such as `  0x2a00007 "vanto": ...` and captures 0x2a00007. The
    // closing quote makes the whole title count, so a search for "vanto" passes over a window
    // titled "vanto 2".
    const QRegularExpression line(QStringLiteral("^\\s*(0x[0-9a-f]+) \"")
                                  + QRegularExpression::escape(title) + "\"");
    const QStringList tree = run("xwininfo", {"-root", "-children"}).split('\n');
    for (const QString &entry : tree) {
        const auto match = line.match(entry);
        if (!match.hasMatch())
            continue;
        const QString id = match.captured(1);
        // A window exists before it is mapped; only IsViewable means that it and its ancestors are
        // mapped.
        if (!run("xwininfo", {"-id", id}).contains("IsViewable"))
            continue;
        // xprop prints `_NET_WM_PID(CARDINAL) = 4711`, and the part after '=' becomes 4711. With
        // no '=' in the output the section is empty and converts to 0.
        const qint64 pid =
            run("xprop", {"-id", id, "_NET_WM_PID"}).section('=', 1).trimmed().toLongLong();
        if (pid > 0) // 0: the window went away while we looked
            owners.append(pid);
    }
    return owners;
}
} // namespace

class TestStartup : public QObject {
    Q_OBJECT
    std::unique_ptr<QTemporaryDir> m_home;
    // Held by pointer, so growth of the vector does not move a QProcess and what start() returned
    // stays valid until cleanup().
    std::vector<std::unique_ptr<QProcess>> m_copies;

    // Needs the directory made by init(). The variables are read from this process at the moment
    // of the call, so a test can pass one on by setting it just before start().
    QProcessEnvironment environment(bool withBusAddress = true) const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        if (!withBusAddress)
            env.remove("DBUS_SESSION_BUS_ADDRESS");
        env.insert("XDG_CONFIG_HOME", m_home->filePath("config"));
        env.insert("XDG_DATA_HOME", m_home->filePath("data"));
        env.insert("XDG_RUNTIME_DIR", m_home->filePath("run"));
        // A rename journal another run left in the real state directory would put a box
        // before the window.
        env.insert("XDG_STATE_HOME", m_home->filePath("state"));
        // Each step of a start on stderr, so a copy that never shows its window says where it stopped.
        env.insert("QT_LOGGING_RULES", "vanto.startup.debug=true");
        return env;
    }

    // Returns without waiting for the program to come up; callers poll for a window or an exit. By
    // default the copy's stderr goes straight to the test's own, so a test that wants to read it
    // has to ask for SeparateChannels.
    QProcess *start(const QString &executable = QStringLiteral(VANTO_EXECUTABLE),
                    QProcess::ProcessChannelMode channels = QProcess::ForwardedErrorChannel,
                    bool withBusAddress = true)
    {
        auto process = std::make_unique<QProcess>();
        process->setProcessEnvironment(environment(withBusAddress));
        process->setProcessChannelMode(channels);
        process->start(executable, {});
        m_copies.push_back(std::move(process));
        return m_copies.back().get();
    }

    // What a failed wait for windows found: each copy's state and the display's windows.
    QString stateOf(const QList<QProcess *> &copies)
    {
        QStringList lines;
        for (QProcess *copy : copies)
            lines << QStringLiteral("copy %1: state %2, exit %3").arg(copy->processId()).arg(copy->state())
                         .arg(copy->exitCode());
        lines << run("xwininfo", {"-root", "-children"});
        return lines.join('\n');
    }

    // Takes one look at the display for all copies. An ended copy adds nothing: with the first
    // running with one window and the second finished, the sum is 1.
    int windowsOf(const QList<QProcess *> &copies)
    {
        const QList<qint64> owners = windowOwners();
        int count = 0;
        for (QProcess *copy : copies) {
            if (copy->state() == QProcess::Running)
                count += int(owners.count(copy->processId()));
        }
        return count;
    }

private slots:
    void init()
    {
        m_home = std::make_unique<QTemporaryDir>();
        QVERIFY(QDir().mkpath(m_home->filePath("run")));
        // The XDG rules want the runtime directory open to its owner alone, while mkpath() leaves
        // the mode to the umask.
        QFile::setPermissions(m_home->filePath("run"), QFile::ReadOwner | QFile::WriteOwner
                                                           | QFile::ExeOwner);
    }

    void cleanup()
    {
        for (auto &copy : m_copies) {
            // SIGKILL also ends a copy that a failed test left stopped by SIGSTOP; SIGTERM would
            // stay pending there.
            copy->kill();
            copy->waitForFinished();
        }
        m_copies.clear();
        m_home.reset();
    }

    void startsAndShowsItsMainWindow()
    {
        QProcess *first = start();
        QTRY_VERIFY2_WITH_TIMEOUT(windowsOf({first}) == 1, qPrintable(stateOf({first})),
                                  Waits::eventMs);
    }

    void quitSignalEndsTheProgramCleanly()
    {
        // The ordinary way out, through every destructor: in the sanitizer build a leak or
        // a fault on the way fails the exit code.
        QProcess *copy = start();
        QTRY_VERIFY2_WITH_TIMEOUT(windowsOf({copy}) == 1, qPrintable(stateOf({copy})),
                                  Waits::eventMs);
        copy->terminate();
        QVERIFY(copy->waitForFinished(Waits::eventMs));
        // Dying from the SIGTERM itself would count as CrashExit, so this shows that the program
        // caught the signal and returned on its own.
        QCOMPARE(copy->exitStatus(), QProcess::NormalExit);
        QCOMPARE(copy->exitCode(), 0);
    }

    void secondCopyHandsOverAndEnds()
    {
        QProcess *first = start();
        QTRY_VERIFY2_WITH_TIMEOUT(windowsOf({first}) == 1, qPrintable(stateOf({first})),
                                  Waits::eventMs);
        QProcess *second = start();
        QTRY_COMPARE_WITH_TIMEOUT(second->state(), QProcess::NotRunning, Waits::eventMs);
        QCOMPARE(second->exitStatus(), QProcess::NormalExit);
        QCOMPARE(second->exitCode(), 0);
        QCOMPARE(first->state(), QProcess::Running);
        // The second has ended, so the one window is the first's: the handover opened no other.
        QCOMPARE(windowsOf({first, second}), 1);
    }

    void secondCopyAsksTheFirstToRestore()
    {
        // This test process plays the first copy, under the real program's title.
        qputenv("XDG_RUNTIME_DIR", m_home->filePath("run").toUtf8());
        SingleInstance first(QStringLiteral("vanto"));
        // Claimed before the second copy starts, or that copy would become the first itself.
        QCOMPARE(first.claim(), SingleInstance::Claim::First);
        QSignalSpy restore(&first, &SingleInstance::restoreRequested);
        // Started by a Wayland launcher: its token goes along, for raising the window.
        qputenv("XDG_ACTIVATION_TOKEN", "launcher-4711_TIME99");
        QProcess *second = start();
        qunsetenv("XDG_ACTIVATION_TOKEN");
        QTRY_COMPARE_WITH_TIMEOUT(restore.count(), 1, Waits::eventMs);
        QCOMPARE(restore.first().first().toString(), QStringLiteral("launcher-4711_TIME99"));
        QTRY_COMPARE_WITH_TIMEOUT(second->state(), QProcess::NotRunning, Waits::eventMs);
        QCOMPARE(second->exitCode(), 0);
    }

    void noSessionBusIsLookedForOnlyWhereOneWouldBe()
    {
        // Without an address D-Bus would fork the running program to launch a bus.
        QProcess *copy = start(QStringLiteral(VANTO_EXECUTABLE), QProcess::SeparateChannels, false);
        QByteArray said;
        // Each read empties the channel, so the pieces are collected in said; the phrase may
        // arrive split over two reads.
        QTRY_VERIFY_WITH_TIMEOUT(said.append(copy->readAllStandardError()).contains("no session bus"),
                                 Waits::eventMs);
        const QByteArray line = said.mid(said.indexOf("no session bus")).split('\n').first();
        QVERIFY2(line.contains(QFile::encodeName(m_home->filePath("run/bus"))), line.constData());
        QVERIFY2(!line.contains("launch"), line.constData());
        QTRY_VERIFY2_WITH_TIMEOUT(windowsOf({copy}) == 1, qPrintable(stateOf({copy})), Waits::eventMs);
    }

    void busyFirstCopyIsWaitedForNotReplaced()
    {
        QProcess *first = start();
        QTRY_VERIFY2_WITH_TIMEOUT(windowsOf({first}) == 1, qPrintable(stateOf({first})),
                                  Waits::eventMs);
        // QDir::System is what makes the listing include sockets.
        const QStringList sockets = QDir(m_home->filePath("run")).entryList({"*.instance"}, QDir::System);
        QCOMPARE(sockets.size(), 1);
        const QByteArray socketPath = QFile::encodeName(m_home->filePath("run/" + sockets.first()));
        struct stat before {};
        // The inode number stands for this very socket file; removing it and binding anew would
        // create another file under the same path.
        QCOMPARE(::stat(socketPath.constData(), &before), 0);

        // Stopped, with its backlog full: nobody can reach it, yet it lives.
        QCOMPARE(::kill(pid_t(first->processId()), SIGSTOP), 0);
        // The connections are kept open, since each one holds its place in the queue. The kernel
        // goes on accepting them for a stopped process until the queue is full.
        std::vector<std::unique_ptr<QLocalSocket>> backlog;
        for (int i = 0; i < 1000; ++i) {
            auto socket = std::make_unique<QLocalSocket>();
            socket->connectToServer(QString::fromLocal8Bit(socketPath));
            const bool reached = socket->waitForConnected(1000);
            // Stored before the break, so the last entry is the one that found no place. Had all
            // 1000 connected, the check after the loop would fail.
            backlog.push_back(std::move(socket));
            if (!reached)
                break;
        }
        QVERIFY(backlog.back()->state() != QLocalSocket::ConnectedState);

        QProcess *second = start(QStringLiteral(VANTO_EXECUTABLE), QProcess::SeparateChannels);
        QByteArray said;
        QTRY_VERIFY_WITH_TIMEOUT(said.append(second->readAllStandardError()).contains("正在等它回应"),
                                 Waits::eventMs);
        struct stat during {};
        QCOMPARE(::stat(socketPath.constData(), &during), 0);
        QCOMPARE(during.st_ino, before.st_ino);

        QCOMPARE(::kill(pid_t(first->processId()), SIGCONT), 0);
        // Gives up the queued connections, so the resumed first copy is free to answer the second.
        backlog.clear();
        QTRY_COMPARE_WITH_TIMEOUT(second->state(), QProcess::NotRunning, Waits::eventMs);
        QCOMPARE(second->exitCode(), 0);
        QCOMPARE(first->state(), QProcess::Running);
        QCOMPARE(windowsOf({first, second}), 1);
    }

    void tenCopiesAtOnceLeaveOne()
    {
        QList<QProcess *> copies;
        for (int i = 0; i < 10; ++i)
            copies.append(start());
        // Counts afresh at each call, so QTRY can poll it.
        auto finished = [&] {
            int count = 0;
            for (QProcess *copy : copies)
                count += copy->state() == QProcess::NotRunning ? 1 : 0;
            return count;
        };
        QTRY_COMPARE_WITH_TIMEOUT(finished(), 9, Waits::eventMs);
        for (QProcess *copy : copies) {
            if (copy->state() == QProcess::NotRunning)
                QCOMPARE(copy->exitCode(), 0);
        }
        QTRY_VERIFY2_WITH_TIMEOUT(windowsOf(copies) == 1, qPrintable(stateOf(copies)),
                                  Waits::eventMs);
        // The count could have been 9 on its way to 10; with the window up, the survivor must
        // still be there.
        QCOMPARE(finished(), 9);
    }

    void renamedExecutableRunsBesideTheFirst()
    {
        const QString renamed = m_home->filePath("vanto-copy");
        QVERIFY(QFile::copy(QStringLiteral(VANTO_EXECUTABLE), renamed));
        QFile::setPermissions(renamed, QFile::ReadOwner | QFile::ExeOwner);
        QProcess *first = start();
        QTRY_VERIFY2_WITH_TIMEOUT(windowsOf({first}) == 1, qPrintable(stateOf({first})),
                                  Waits::eventMs);
        QProcess *other = start(renamed);
        QTRY_VERIFY2_WITH_TIMEOUT(windowsOf({first, other}) == 2, qPrintable(stateOf({first, other})),
                                  Waits::eventMs);
    }

    void unusableLibraryIsReportedAndLeftAlone()
    {
        // Lies under the XDG_DATA_HOME that environment() sets, and has to be written and closed
        // before the copy starts.
        const QString library = m_home->filePath("data/vanto/player/play.db");
        QVERIFY(QDir().mkpath(QFileInfo(library).path()));
        const QByteArray garbage(4096, '\x5a');
        QFile file(library);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(garbage);
        file.close();

        QProcess *copy = start();
        // The error box, titled with the application title, comes up over the window.
        // Once seen it counts: under load one look at the display may miss a window that
        // the next finds, and QTRY fails on a condition that turns false again.
        bool boxSeen = false;
        QTRY_VERIFY_WITH_TIMEOUT(boxSeen = boxSeen || windowOwners(QStringLiteral("vanto")).contains(copy->processId()),
                                 Waits::eventMs);
        QCOMPARE(windowsOf({copy}), 1);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // Byte for byte the same: the program neither repaired nor replaced the file.
        QCOMPARE(file.readAll(), garbage);
    }

    void crashedCopyDoesNotBlockTheNextStart()
    {
        QProcess *crashed = start();
        QTRY_VERIFY2_WITH_TIMEOUT(windowsOf({crashed}) == 1, qPrintable(stateOf({crashed})),
                                  Waits::eventMs);
        crashed->kill(); // SIGKILL: the socket file stays behind
        QVERIFY(crashed->waitForFinished(Waits::eventMs));
        // Without a leftover socket the next start would meet nothing unusual and the test would
        // prove nothing.
        QVERIFY(!QDir(m_home->filePath("run")).entryList({"*.instance"}, QDir::System).isEmpty());
        QProcess *next = start();
        QTRY_VERIFY2_WITH_TIMEOUT(windowsOf({next}) == 1, qPrintable(stateOf({next})),
                                  Waits::eventMs);
    }
};

// The test opens no window of its own, so a QCoreApplication is enough; it still gives the event
// loop that the QTRY waits run.
QTEST_GUILESS_MAIN(TestStartup)
#include "tst_startup.moc"
