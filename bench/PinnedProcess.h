#pragma once

// A measured process of a side-by-side bench, the player's or its peer's, started on the
// same few cores as the other: unpinned, mpv starts a scaler and a decoder thread per core
// of the machine and the player its own, so on a many-core machine the two would not do
// the same work. The cores come from the environment:
//   BENCH_CORES=12-14 (or 12,13,14), else BENCH_CORE_COUNT cores (default 3) from
//   BENCH_FIRST_CORE (default 0).
// The set is applied in the child between fork and exec, so the driver itself stays free
// to run elsewhere.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char **environ;

// The cores measured processes run on.
inline std::vector<int> benchCores()
{
    std::vector<int> cores;
    const QString listed = qEnvironmentVariable("BENCH_CORES");
    for (const QString &part : listed.split(',', Qt::SkipEmptyParts)) {
        const QStringList range = part.split('-');
        const int first = range.first().toInt();
        const int last = range.size() > 1 ? range.last().toInt() : first;
        for (int core = first; core <= last; ++core)
            cores.push_back(core);
    }
    if (cores.empty()) {
        const int first = qEnvironmentVariableIntValue("BENCH_FIRST_CORE");
        const int count = qEnvironmentVariableIsSet("BENCH_CORE_COUNT")
                              ? std::max(1, qEnvironmentVariableIntValue("BENCH_CORE_COUNT"))
                              : 3;
        for (int core = first; core < first + count; ++core)
            cores.push_back(core);
    }
    return cores;
}

// "12-14" or "1,3": the cores as taskset -c names them.
inline QString benchCoresText()
{
    const std::vector<int> cores = benchCores();
    const bool contiguous = cores.back() - cores.front() + 1 == int(cores.size());
    if (contiguous)
        return cores.size() == 1 ? QString::number(cores.front())
                                 : QString("%1-%2").arg(cores.front()).arg(cores.back());
    QStringList names;
    for (int core : cores)
        names.append(QString::number(core));
    return names.join(',');
}

// What a measured process used, as the kernel counts it when it has ended.
struct Usage {
    double cpuSeconds = 0;
    double peakMiB = 0; // ru_maxrss: the peak resident memory
    double wallSeconds = 0;
    bool ok = false; // ended by itself with status 0
};

// A command run pinned to benchCores(), its output captured or dropped (stderr is always
// dropped: mpv lists every output it probes), with its own XDG directories under `home`
// (config/, data/, run/) when one is given.
class PinnedProcess {
public:
    using Clock = std::chrono::steady_clock;
    enum class Output { Drop, Capture };

    PinnedProcess(const std::vector<QByteArray> &command, const QString &home, Output output)
    {
        // Everything the child needs is made before the fork: between fork and exec only
        // system calls, no allocation, no stdio.
        std::vector<const char *> argv;
        for (const QByteArray &word : command)
            argv.push_back(word.constData());
        argv.push_back(nullptr);
        std::vector<QByteArray> own;
        if (!home.isEmpty())
            own = {"XDG_CONFIG_HOME=" + (home + "/config").toLocal8Bit(),
                   "XDG_DATA_HOME=" + (home + "/data").toLocal8Bit(),
                   "XDG_RUNTIME_DIR=" + (home + "/run").toLocal8Bit()};
        std::vector<QByteArray> environment = own;
        for (char **entry = environ; *entry; ++entry) {
            const QByteArray variable(*entry);
            const QByteArray name = variable.left(variable.indexOf('=') + 1);
            if (std::none_of(own.begin(), own.end(), [&](const QByteArray &o) { return o.startsWith(name); }))
                environment.push_back(variable);
        }
        std::vector<const char *> envp;
        for (const QByteArray &variable : environment)
            envp.push_back(variable.constData());
        envp.push_back(nullptr);
        cpu_set_t cores;
        CPU_ZERO(&cores);
        for (int core : benchCores())
            CPU_SET(core, &cores);
        int pipeFds[2] = {-1, -1};
        if (output == Output::Capture && pipe2(pipeFds, O_CLOEXEC) != 0)
            return;
        // A child's exit would flush a copy of what the driver has buffered.
        std::fflush(nullptr);
        m_started = Clock::now();
        m_pid = fork();
        if (m_pid == 0) {
            const int null = open("/dev/null", O_WRONLY);
            if (sched_setaffinity(0, sizeof cores, &cores) != 0)
                _exit(126);
            dup2(output == Output::Capture ? pipeFds[1] : null, STDOUT_FILENO);
            dup2(null, STDERR_FILENO);
            execvpe(argv[0], const_cast<char *const *>(argv.data()),
                    const_cast<char *const *>(envp.data()));
            _exit(127);
        }
        if (output == Output::Capture) {
            close(pipeFds[1]);
            m_output = pipeFds[0];
        }
    }
    ~PinnedProcess()
    {
        if (m_output >= 0)
            close(m_output);
        if (m_pid > 0 && !m_reaped) {
            ::kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
    }
    PinnedProcess(const PinnedProcess &) = delete;
    PinnedProcess &operator=(const PinnedProcess &) = delete;

    pid_t pid() const { return m_pid; }
    Clock::time_point started() const { return m_started; }

    // Its output until it closes it (its end).
    QByteArray readAll() const
    {
        QByteArray text;
        char buffer[4096];
        for (ssize_t n; m_output >= 0 && (n = read(m_output, buffer, sizeof buffer)) > 0;)
            text.append(buffer, n);
        return text;
    }

    // Waits for its end.
    Usage wait()
    {
        Usage usage;
        int status = 0;
        rusage resources{};
        if (m_pid <= 0 || m_reaped || wait4(m_pid, &status, 0, &resources) != m_pid)
            return usage;
        m_reaped = true;
        usage.wallSeconds = std::chrono::duration<double>(Clock::now() - m_started).count();
        usage.cpuSeconds = resources.ru_utime.tv_sec + resources.ru_utime.tv_usec / 1e6
                           + resources.ru_stime.tv_sec + resources.ru_stime.tv_usec / 1e6;
        usage.peakMiB = resources.ru_maxrss / 1024.0;
        usage.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
        return usage;
    }

    // Ends it now and reaps it.
    void kill()
    {
        if (m_pid > 0 && !m_reaped)
            ::kill(m_pid, SIGKILL);
        wait();
    }

private:
    pid_t m_pid = -1;
    int m_output = -1;
    bool m_reaped = false;
    Clock::time_point m_started;
};
