// Start-up benchmark: time from process start until its first top-level window is
// mapped, and the peak memory (VmHWM) once it is up, as medians over several runs,
// side by side with the mpv command started the same way on the same display; then the
// same for the program with libraries of the sizes given (generated records), where the
// peak is read once the program has settled (its playlist and search index built).
//
// usage: bench_startup [runs [records...]]     (needs a display, e.g. under xvfb-run)
//        e.g. bench_startup 5 0 100000 1000000

#include "bench/Median.h"
#include "tests/support/GeneratedLibrary.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <csignal>
#include <sys/select.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {
using Clock = std::chrono::steady_clock;

struct Sample {
    double startMs;
    double peakMiB;
};

long windowPid(Display *display, Window window)
{
    static const Atom pidAtom = XInternAtom(display, "_NET_WM_PID", False);
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char *data = nullptr;
    long pid = -1;
    if (XGetWindowProperty(display, window, pidAtom, 0, 1, False, XA_CARDINAL, &type, &format,
                           &count, &after, &data) == Success && data && count == 1)
        pid = long(*reinterpret_cast<unsigned long *>(data));
    if (data)
        XFree(data);
    return pid;
}

double peakMemoryMiB(pid_t pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    }
    return 0;
}

bool waitForMappedWindowOf(Display *display, pid_t pid, double timeoutSeconds)
{
    const auto deadline = Clock::now() + std::chrono::duration<double>(timeoutSeconds);
    const int fd = ConnectionNumber(display);
    while (Clock::now() < deadline) {
        while (XPending(display)) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type == MapNotify && windowPid(display, event.xmap.window) == pid)
                return true;
        }
        fd_set readable;
        FD_ZERO(&readable);
        FD_SET(fd, &readable);
        timeval tick{0, 2000};
        select(fd + 1, &readable, nullptr, nullptr, &tick);
    }
    return false;
}

// CPU time of the process so far, in clock ticks.
long long cpuTicks(pid_t pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    // After the command's name in parentheses: state is field 3, utime and stime 14 and 15.
    const QByteArray text = stat.readAll();
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    return fields.size() > 12 ? fields[11].toLongLong() + fields[12].toLongLong() : -1;
}

// Until the process used no CPU for a third of a second (or 60 s passed).
void waitUntilSettled(pid_t pid)
{
    const auto deadline = Clock::now() + std::chrono::seconds(60);
    long long last = cpuTicks(pid);
    int quiet = 0;
    while (quiet < 3 && Clock::now() < deadline) {
        usleep(100 * 1000);
        const long long now = cpuTicks(pid);
        quiet = now == last ? quiet + 1 : 0;
        last = now;
    }
}

Sample runOnce(Display *display, const std::vector<const char *> &command, const QString &home, bool settle)
{
    XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
    XSync(display, True);
    const auto started = Clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        // The programs' own chatter (mpv lists every video output it probes) stays out.
        freopen("/dev/null", "w", stdout);
        freopen("/dev/null", "w", stderr);
        setenv("XDG_CONFIG_HOME", qPrintable(home + "/config"), 1);
        setenv("XDG_DATA_HOME", qPrintable(home + "/data"), 1);
        setenv("XDG_RUNTIME_DIR", qPrintable(home + "/run"), 1);
        execvp(command[0], const_cast<char *const *>(command.data()));
        _exit(127);
    }
    Sample sample{-1, 0};
    if (waitForMappedWindowOf(display, pid, 30)) {
        sample.startMs = std::chrono::duration<double, std::milli>(Clock::now() - started).count();
        if (settle)
            waitUntilSettled(pid);
        else
            usleep(500 * 1000); // let it finish its first paint before reading the peak
        sample.peakMiB = peakMemoryMiB(pid);
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    return sample;
}

// `library`: a library file each run starts with; none: an empty start.
Sample medianOf(Display *display, const std::vector<const char *> &command, int runs, const QString &library = {})
{
    std::vector<double> starts, peaks;
    for (int i = 0; i < runs; ++i) {
        QTemporaryDir home;
        QDir().mkpath(home.filePath("run"));
        QFile::setPermissions(home.filePath("run"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        if (!library.isEmpty()) {
            QDir().mkpath(home.filePath("data/vanto/player"));
            QFile::copy(library, home.filePath("data/vanto/player/play.db"));
        }
        const Sample sample = runOnce(display, command, home.path(), !library.isEmpty());
        if (sample.startMs < 0) {
            std::fprintf(stderr, "%s showed no window\n", command[0]);
            continue;
        }
        starts.push_back(sample.startMs);
        peaks.push_back(sample.peakMiB);
    }
    return {median(starts), median(peaks)};
}
} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 7;
    Display *display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "no display\n");
        return 1;
    }
    const std::vector<const char *> vanto = {VANTO_EXECUTABLE, nullptr};
    const std::vector<const char *> mpv = {"mpv", "--idle", "--force-window", "--no-config",
                                           nullptr};
    const Sample ours = medianOf(display, vanto, runs);
    const Sample theirs = medianOf(display, mpv, runs);
    std::printf("start-up to window shown (median of %d): vanto %.1f ms, mpv %.1f ms, ratio %.2f\n",
                runs, ours.startMs, theirs.startMs, ours.startMs / theirs.startMs);
    std::printf("peak memory (VmHWM, median):            vanto %.1f MiB, mpv %.1f MiB, ratio %.2f\n",
                ours.peakMiB, theirs.peakMiB, ours.peakMiB / theirs.peakMiB);
    for (int i = 2; i < argc; ++i) {
        const int records = std::max(0, atoi(argv[i]));
        QTemporaryDir made;
        qputenv("XDG_DATA_HOME", made.filePath("data").toUtf8());
        if (const QString failed = writeGeneratedLibrary(records); !failed.isEmpty()) {
            std::fprintf(stderr, "no library of %d records: %s\n", records, qPrintable(failed));
            return 1;
        }
        const Sample sized = medianOf(display, vanto, runs, libraryFile());
        std::printf("library of %7d records: window shown %.1f ms (%.2f of the plain start), "
                    "peak memory once settled %.1f MiB\n",
                    records, sized.startMs, sized.startMs / ours.startMs, sized.peakMiB);
    }
    XCloseDisplay(display);
    return 0;
}
