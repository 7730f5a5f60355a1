/*
 * Runs the real player as a child process with a home of its own and drives it from outside.
 * Before the launch, the library and an mpv configuration are written into that home, and the
 * child's environment points at it. Mouse and key actions go through xdotool, at positions
 * measured on a copy of the main window's form laid out in the test process. Whether an action
 * worked is judged from the playback lines the child logs on stderr, which are collected while the
 * test's event loop runs.
 */
#include "tests/support/PlayerProcess.h"

#include "core/AppError.h"
#include "core/SongRecord.h"
#include "library/LibraryStore.h"
#include "tests/support/TestEnvironment.h"
#include "ui/PlaylistBox.h"
#include "ui/SideChannel.h"
#include "ui/Skin.h"
#include "ui_main.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QTest>

namespace {

// What Qt's default message pattern puts before a message of this logging category; the rest of
// the line is the message itself.
const QByteArray playbackPrefix = "vanto.playback: ";

// The child's XDG directories, under its home.
const QList<QPair<const char *, QString>> xdgDirectories = {
    {"XDG_CONFIG_HOME", QStringLiteral("config")},
    {"XDG_DATA_HOME", QStringLiteral("data")},
    {"XDG_RUNTIME_DIR", QStringLiteral("run")},
    {"XDG_STATE_HOME", QStringLiteral("state")},
};

// Points this process's XDG variables at the child's while it lives, so that the store
// resolves the library's place exactly as the program will.
class BorrowedXdg {
public:
    // Changes the environment of the whole test process, so an object should live only as long as
    // the store needs it.
    explicit BorrowedXdg(const QString &home)
    {
        for (const auto &[name, directory] : xdgDirectories) {
            // Whether the variable was set is kept apart from its value, because qgetenv returns
            // an empty array both for an unset variable and for an empty one.
            m_saved.append({name, qgetenv(name), qEnvironmentVariableIsSet(name)});
            qputenv(name, QDir(home).filePath(directory).toLocal8Bit());
        }
    }
    ~BorrowedXdg()
    {
        for (const Saved &saved : m_saved) {
            if (saved.wasSet)
                qputenv(saved.name, saved.value);
            else
                qunsetenv(saved.name);
        }
    }

private:
    struct Saved {
        const char *name;
        QByteArray value;
        bool wasSet;
    };
    QList<Saved> m_saved;
};

// Blocks for at most ten seconds and returns standard output alone. A command that cannot start
// gives an empty string, which mainWindowId() takes for no window.
QString run(const QStringList &command)
{
    QProcess process;
    process.start(command.first(), command.mid(1));
    process.waitForFinished(10000);
    return QString::fromUtf8(process.readAllStandardOutput());
}

// Where, in the main window's own coordinates, the playlist panel's bar is and the
// middle of a playlist entry's text. Laid out from the window's own form with the
// program's look applied, so fonts and row heights are the program's; the panel keeps
// its place at the window's top left however large the window is.
struct PlaylistSpots {
    QPoint bar;
    QPoint entry;
};

// Fills a throwaway form with as many entries as the real playlist has and asks the list where
// `row` lies. Both points are null when the form lacks the widgets or the row is out of view. The
// entry's point is 24 pixels from its left, or half its width if that is less: an entry 30 pixels
// wide gives 15.
PlaylistSpots playlistSpots(int row, int entryCount)
{
    if (auto *app = qobject_cast<QApplication *>(QCoreApplication::instance()))
        Skin::apply(*app);
    QWidget form;
    Ui::Tmainform ui;
    ui.setupUi(&form);
    // Showing the form makes Qt lay it out, and this attribute keeps it from appearing on the
    // display, where xdotool looks for the player's window.
    form.setAttribute(Qt::WA_DontShowOnScreen);
    auto *panel = form.findChild<SideChannel *>(QStringLiteral("suiSideChannel1"));
    auto *list = form.findChild<PlaylistBox *>(QStringLiteral("sb"));
    if (!panel || !list)
        return {};
    QStringList entries;
    for (int i = 0; i < entryCount; ++i)
        entries.append(QStringLiteral("00000-entry"));
    list->addItems(entries);
    form.show();
    const QRect entry = list->entryRect(row);
    if (!list->viewport()->rect().contains(entry.center()))
        return {}; // below the fold: the program would have to scroll first
    // Near the entry's left, where its text is, whatever the text's length.
    const QPoint inEntry(entry.left() + qMin(24, entry.width() / 2), entry.center().y());
    // The list's rectangles are relative to its viewport, so each point is mapped up to the form,
    // whose coordinates stand for the main window's.
    return {panel->mapTo(&form, QPoint(SideChannel::BarWidth / 2, panel->height() / 2)),
            list->viewport()->mapTo(&form, inEntry)};
}

} // namespace

// Writes to whatever library the XDG variables of this process lead to, hence the BorrowedXdg
// around the call in start(). Item numbers count from 1 in the order of `paths`, and all the
// records go in as one bulk.
void writeLibrary(const QStringList &paths)
{
    LibraryStore store;
    store.connect();
    store.beginBulk();
    for (int i = 0; i < paths.size(); ++i) {
        SongRecord record;
        record[SongRecord::Itemno] = SongRules::itemNumberText(i + 1);
        record[SongRecord::Name] = SongRules::displayName(record[SongRecord::Itemno], paths[i]);
        record[SongRecord::Language] = SongRules::scannedLanguage();
        record[SongRecord::Sing] = SongRules::orUnknown(QString());
        record[SongRecord::Special] = SongRules::orUnknown(QString());
        record[SongRecord::Path] = paths[i];
        store.insert(record);
    }
    store.commitBulk();
}

// Gives the first number after the field's name, so "VmRSS:   1234 kB" yields 1234. The result is
// -1 when the process is gone, `pid` is not positive or the field is absent.
qint64 procStatusNumber(qint64 pid, const char *field)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (pid <= 0 || !status.open(QIODevice::ReadOnly))
        return -1;
    // The colon makes the whole name match, not just the beginning of a longer one.
    const QByteArray key = QByteArray(field) + ':';
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(key))
            return line.mid(key.size()).trimmed().split(' ').first().toLongLong();
    }
    return -1;
}

int procOpenDescriptors(qint64 pid)
{
    const QDir fds(QStringLiteral("/proc/%1/fd").arg(pid));
    if (pid <= 0 || !fds.exists())
        return -1;
    // QDir::System is needed because descriptors of sockets and pipes appear as links to nothing
    // on disk, which QDir leaves out otherwise.
    return int(fds.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot).size());
}

// Only prepares the directories; the library, the configuration and the process itself wait for
// start().
PlayerProcess::PlayerProcess(const QStringList &libraryPaths, QObject *parent)
    : QObject(parent)
    , m_paths(libraryPaths)
{
    for (const auto &[name, directory] : xdgDirectories)
        QDir(m_home.path()).mkpath(directory);
    // The runtime directory must be private to the user, or Qt ignores it.
    QFile::setPermissions(QDir(m_home.path()).filePath(QStringLiteral("run")),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner
                              | QFileDevice::ExeOwner);
    connect(&m_process, &QProcess::readyReadStandardError, this, &PlayerProcess::takeStderr);
}

PlayerProcess::~PlayerProcess()
{
    // Waiting after the kill lets the child end before the members, its home directory among them,
    // are destroyed.
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        m_process.waitForFinished(10000);
    }
}

QString PlayerProcess::home() const
{
    return m_home.path();
}

void PlayerProcess::writeMpvConfig()
{
    const QString directory = QDir(m_home.path()).filePath(QStringLiteral("config/vanto"));
    QDir().mkpath(directory);
    QFile file(QDir(directory).filePath(QStringLiteral("mpv.conf")));
    file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    file.write((TestEnvironment::nullAudioConfig().join('\n') + '\n').toUtf8());
}

// Shares the home and environment of the main child but writes neither library nor configuration,
// so those are as start() left them. A copy that outlasts the time limit is killed, and then
// reports -1 as its exit code, as a crashed one does.
PlayerProcess::Run PlayerProcess::runAnotherCopy(const QStringList &arguments, const QString &workingDirectory) const
{
    QProcess copy;
    copy.setProcessEnvironment(environment());
    copy.setWorkingDirectory(workingDirectory);
    copy.start(QStringLiteral(VANTO_EXECUTABLE), arguments);
    if (!copy.waitForFinished(Waits::eventMs))
        copy.kill();
    copy.waitForFinished();
    return {copy.exitStatus() == QProcess::NormalExit ? copy.exitCode() : -1,
            QString::fromUtf8(copy.readAllStandardOutput()), QString::fromUtf8(copy.readAllStandardError())};
}

QProcessEnvironment PlayerProcess::environment() const
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const auto &[name, directory] : xdgDirectories)
        env.insert(QString::fromLatin1(name), QDir(m_home.path()).filePath(directory));
    env.insert(QStringLiteral("LANG"), QStringLiteral("C.UTF-8"));
    // On the tests' X display, where xdotool finds the window; its log on stderr in
    // Qt's default pattern.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    // Replaces any rules inherited from the test's environment; without the info messages of this
    // category, actOnEntry() would have nothing to wait for.
    env.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("vanto.playback.info=true"));
    env.insert(QStringLiteral("QT_FORCE_STDERR_LOGGING"), QStringLiteral("1"));
    // A custom pattern could change the start of each line, and takeStderr() would no longer find
    // its prefix.
    env.remove(QStringLiteral("QT_MESSAGE_PATTERN"));
    return env;
}

// The library and the configuration must be in place before the launch. `timeoutMs` applies
// separately to the process starting and to its window appearing, so the call can take about twice
// as long.
bool PlayerProcess::start(int timeoutMs)
{
    try {
        const BorrowedXdg xdg(m_home.path());
        writeLibrary(m_paths);
    } catch (const AppError &error) {
        qWarning("the library could not be written: %s", qPrintable(error.message()));
        return false;
    }
    writeMpvConfig();
    m_process.setProcessEnvironment(environment());
    m_process.start(QStringLiteral(VANTO_EXECUTABLE), m_arguments);
    if (!m_process.waitForStarted(timeoutMs))
        return false;
    // The wait also ends when the program exits, so a crash at startup fails without using up the
    // timeout; the second isRunning() tells the two outcomes apart.
    if (QTest::qWaitFor([this] { return !isRunning() || !mainWindowId().isEmpty(); }, timeoutMs) && isRunning())
        return true;
    // What the program said, for the failure to be understood afterwards.
    qWarning().noquote() << QStringLiteral("the program %1; it wrote:\n").arg(isRunning() ? "runs without a window" : "ended")
                         << m_stderr.join(QLatin1Char('\n'));
    return false;
}

bool PlayerProcess::isRunning() const
{
    return m_process.state() == QProcess::Running;
}

qint64 PlayerProcess::pid() const
{
    return isRunning() ? m_process.processId() : -1;
}

void PlayerProcess::takeStderr()
{
    // Output arrives in arbitrary pieces, so an unfinished line is held until its newline comes:
    // "vanto.playback: play" followed by "ing: a.avi" and a newline is stored as one line.
    m_partialLine += m_process.readAllStandardError();
    qsizetype end;
    while ((end = m_partialLine.indexOf('\n')) >= 0) {
        const QByteArray line = m_partialLine.left(end);
        m_partialLine.remove(0, end + 1);
        m_stderr.append(QString::fromUtf8(line));
        // Playback messages are kept a second time without the prefix, in the form actOnEntry()
        // compares with, such as "playing: " and the path.
        if (line.startsWith(playbackPrefix))
            m_playback.append(QString::fromUtf8(line.mid(playbackPrefix.size())));
    }
}

QString PlayerProcess::mainWindowId() const
{
    // The main window's caption ends in 播放器; an error box is titled otherwise.
    const QStringList ids =
        run({QStringLiteral("xdotool"), QStringLiteral("search"), QStringLiteral("--onlyvisible"),
             QStringLiteral("--pid"), QString::number(m_process.processId()),
             QStringLiteral("--name"), QStringLiteral("播放器$")})
            .split('\n', Qt::SkipEmptyParts);
    return ids.isEmpty() ? QString() : ids.first();
}

// Two clicks 60 ms apart make the double click.
bool PlayerProcess::playEntry(int row, int timeoutMs)
{
    return actOnEntry(row, {QStringLiteral("click"), QStringLiteral("--repeat"), QStringLiteral("2"),
                            QStringLiteral("--delay"), QStringLiteral("60"), QStringLiteral("1")},
                      QStringLiteral("playing: "), timeoutMs);
}

// The click selects the entry and the Insert key then acts on it.
bool PlayerProcess::requestEntry(int row, int timeoutMs)
{
    return actOnEntry(row, {QStringLiteral("click"), QStringLiteral("1"), QStringLiteral("key"),
                            QStringLiteral("Insert")},
                      QStringLiteral("requested: "), timeoutMs);
}

// Repeats the whole gesture until the program logs `logged` followed by the entry's path, the time
// runs out or the program ends. `row` indexes the paths given to the constructor. An attempt whose
// message comes late may be repeated, so the action can happen more than once.
bool PlayerProcess::actOnEntry(int row, const QStringList &actions, const QString &logged, int timeoutMs)
{
    if (row < 0 || row >= m_paths.size())
        return false;
    const PlaylistSpots spots = playlistSpots(row, int(m_paths.size()));
    if (spots.entry.isNull())
        return false;
    const QString done = logged + m_paths[row];
    // The same entry may have been logged by an earlier call, so success is one more message than
    // before, not merely its presence.
    const qsizetype before = m_playback.count(done);
    const auto number = [](int value) { return QString::number(value); };
    const QDeadlineTimer deadline(timeoutMs);
    while (isRunning() && !deadline.hasExpired()) {
        // Looked up afresh for each attempt; while no window is found, the attempt only waits.
        const QString window = mainWindowId();
        if (!window.isEmpty()) {
            // Away from the panel first, so that coming back over its bar slides it out;
            // the pause lets the slide (SideChannel::SlideMs) finish before the click.
            run(QStringList{QStringLiteral("xdotool"), QStringLiteral("windowraise"), window,
                            QStringLiteral("mousemove"), QStringLiteral("--window"), window,
                            number(spots.bar.x() + 400), number(spots.bar.y()),
                            QStringLiteral("mousemove"), QStringLiteral("--window"), window,
                            number(spots.bar.x()), number(spots.bar.y()),
                            QStringLiteral("sleep"), QStringLiteral("0.4"),
                            QStringLiteral("mousemove"), QStringLiteral("--window"), window,
                            number(spots.entry.x()), number(spots.entry.y())}
                + actions);
        }
        // An attempt gets up to 3 seconds, but never more than remains: with 1200 ms left it waits
        // 1200. The wait runs the event loop, which is what lets takeStderr() add new messages.
        const int wait = int(qMin<qint64>(3000, qMax<qint64>(0, deadline.remainingTime())));
        if (QTest::qWaitFor([&] { return m_playback.count(done) > before; }, wait))
            return true;
    }
    return false;
}

qint64 PlayerProcess::peakMemoryKb() const
{
    // VmHWM is the kernel's high-water mark of resident memory, so it does not fall when memory is
    // released. Like the two readings below, it gives -1 once the program has ended, because pid()
    // does.
    return procStatusNumber(pid(), "VmHWM");
}

qint64 PlayerProcess::residentMemoryKb() const
{
    return procStatusNumber(pid(), "VmRSS");
}

int PlayerProcess::openDescriptors() const
{
    return procOpenDescriptors(pid());
}
