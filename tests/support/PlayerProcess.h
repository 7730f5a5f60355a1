#pragma once

#include "tests/support/Waits.h"

#include <QObject>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

// The real program as a user runs it, for end-to-end tests: a child process with its
// own XDG directories, a silent audio output (TestEnvironment::nullAudioConfig) and a
// library filled in advance, one record per path in playlist order. Its stderr is
// collected line by line; the playback log (category vanto.playback, switched on at
// info level) is kept apart with the category prefix taken off.
//
//   PlayerProcess player({first, second});
//   QVERIFY(player.start());          // running, main window shown
//   QVERIFY(player.playEntry(0));     // double-clicks the entry, as a user does
//   QTRY_VERIFY_WITH_TIMEOUT(player.playbackLog().contains("playing: " + second), 10000);
//
// Needs a QApplication on the X display the child uses (the tests' Xvfb) and xdotool.
// The process is killed when the object goes.
class PlayerProcess : public QObject {
public:
    explicit PlayerProcess(const QStringList &libraryPaths, QObject *parent = nullptr);
    ~PlayerProcess() override;

    // Writes the library and mpv.conf, starts the program and waits until its main
    // window is mapped.
    bool start(int timeoutMs = Waits::eventMs);
    // Slides out the playlist panel and double-clicks entry `row`, again until the log
    // says that entry is playing or the time is up. The entry must be in view without
    // scrolling (the first twenty or so).
    bool playEntry(int row, int timeoutMs = Waits::eventMs);
    // Selects entry `row` the same way and presses Insert (点歌), again until the log
    // says it was requested.
    bool requestEntry(int row, int timeoutMs = Waits::eventMs);

    // What the program is started with by start().
    void setArguments(const QStringList &arguments) { m_arguments = arguments; }

    // Runs the program once more with this one's directories, to its end.
    struct Run {
        int exitCode; // -1: it did not end by itself in time
        QString out;
        QString err;
    };
    Run runAnotherCopy(const QStringList &arguments, const QString &workingDirectory = QString()) const;

    bool isRunning() const;
    qint64 pid() const;
    // Where the child's XDG_CONFIG_HOME, XDG_DATA_HOME, ... live (config/, data/, ...).
    QString home() const;
    QStringList libraryPaths() const { return m_paths; }

    QStringList stderrLines() const { return m_stderr; }
    // The messages of vanto.playback so far, e.g. "playing: /tmp/x/a.wav".
    QStringList playbackLog() const { return m_playback; }

    // Figures of the running child; -1 when it is gone.
    qint64 peakMemoryKb() const;     // VmHWM
    qint64 residentMemoryKb() const; // VmRSS
    int openDescriptors() const;

private:
    // Slides out the playlist panel, points at entry `row` and does `actions` there
    // (xdotool's words), until the playback log gains `logged` + the entry's path.
    bool actOnEntry(int row, const QStringList &actions, const QString &logged, int timeoutMs);
    void writeMpvConfig();
    QProcessEnvironment environment() const;
    void takeStderr();
    QString mainWindowId() const;

    QStringList m_paths;
    QStringList m_arguments;
    QTemporaryDir m_home;
    QProcess m_process;
    QByteArray m_partialLine;
    QStringList m_stderr;
    QStringList m_playback;
};

// Fills the library that this process's XDG variables lead to: one record per path, in
// this order, numbered and named as the song manager's directory scan names them.
// Throws AppError when the store cannot be used.
void writeLibrary(const QStringList &paths);

// The number of one field of /proc/<pid>/status (KiB for the memory fields, e.g. VmRSS;
// a count for Threads); -1 when unreadable.
qint64 procStatusNumber(qint64 pid, const char *field);
// Entries of /proc/<pid>/fd; -1 when unreadable.
int procOpenDescriptors(qint64 pid);
