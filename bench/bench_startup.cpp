// Start-up benchmark: time from process start until its first top-level window is
// mapped, and the peak memory (VmHWM) once it is up, as medians of interleaved runs with
// their spread, side by side with the mpv command started the same way on the same
// display, with its defaults and with the player's engine settings, every process pinned
// to the same cores (bench/PinnedProcess.h); then the same for the program with libraries
// of the sizes given (generated records), where the peak is read once the program has
// settled (its playlist and search index built), and the program's read of that
// playlist (LibraryStore::loadEntries) timed in the driver on the same cores, with the
// memory the rows it read hold.
//
// usage: bench_startup [runs [records...]]     (needs a display, e.g. under xvfb-run)
//        e.g. bench_startup 5 0 100000 1000000

#include "bench/MpvPeers.h"
#include "bench/PinnedProcess.h"
#include "bench/Spread.h"
#include "library/LibraryStore.h"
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
#include <malloc.h>
#include <sched.h>
#include <sys/select.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {
using Clock = std::chrono::steady_clock;

struct Sample {
    double startMs;
    double settledMs; // with a library: its playlist and search index built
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

// `field` of /proc/<pid>/status ("VmHWM:", "VmRSS:"), in MiB.
double memoryMiB(pid_t pid, const QByteArray &field)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(field.size()).trimmed().split(' ').first().toDouble() / 1024.0;
    }
    return 0;
}

double peakMemoryMiB(pid_t pid)
{
    return memoryMiB(pid, "VmHWM:");
}

struct PlaylistRead {
    std::vector<double> ms, heldMiB;
};

// The playlist of the library the driver made, read `runs` times as the program reads
// it, on the bench's cores; what the rows hold is the resident memory they add once
// the connection that read them is closed.
PlaylistRead readPlaylist(int runs)
{
    cpu_set_t own, pinned;
    sched_getaffinity(0, sizeof own, &own);
    CPU_ZERO(&pinned);
    for (const int core : benchCores())
        CPU_SET(core, &pinned);
    sched_setaffinity(0, sizeof pinned, &pinned);
    PlaylistRead read;
    for (int i = 0; i < runs; ++i) {
        malloc_trim(0);
        const double before = memoryMiB(getpid(), "VmRSS:");
        SongRows rows;
        {
            LibraryStore store;
            store.connect();
            const auto start = Clock::now();
            rows = store.loadEntries();
            read.ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        }
        malloc_trim(0);
        read.heldMiB.push_back(memoryMiB(getpid(), "VmRSS:") - before);
    }
    sched_setaffinity(0, sizeof own, &own);
    return read;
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

// Until the process used no CPU for a third of a second (or 60 s passed); returns when
// it was last seen using some, to a tenth of a second.
Clock::time_point waitUntilSettled(pid_t pid)
{
    const auto deadline = Clock::now() + std::chrono::seconds(60);
    long long last = cpuTicks(pid);
    auto busy = Clock::now();
    int quiet = 0;
    while (quiet < 3 && Clock::now() < deadline) {
        usleep(100 * 1000);
        const long long now = cpuTicks(pid);
        quiet = now == last ? quiet + 1 : 0;
        if (quiet == 0)
            busy = Clock::now();
        last = now;
    }
    return busy;
}

// `library`: a library file the run starts with, and the peak read once settled; none:
// an empty start.
Sample runOnce(Display *display, const std::vector<QByteArray> &command, const QString &library)
{
    QTemporaryDir home;
    QDir().mkpath(home.filePath("run"));
    QFile::setPermissions(home.filePath("run"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const bool settle = !library.isEmpty();
    if (settle) {
        QDir().mkpath(home.filePath("data/vanto/player"));
        QFile::copy(library, home.filePath("data/vanto/player/play.db"));
    }
    XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
    XSync(display, True);
    PinnedProcess child(command, home.path(), PinnedProcess::Output::Drop);
    Sample sample{-1, 0, 0};
    if (waitForMappedWindowOf(display, child.pid(), 30)) {
        sample.startMs = std::chrono::duration<double, std::milli>(Clock::now() - child.started()).count();
        if (settle)
            sample.settledMs = std::chrono::duration<double, std::milli>(waitUntilSettled(child.pid()) - child.started()).count();
        else
            usleep(500 * 1000); // let it finish its first paint before reading the peak
        sample.peakMiB = peakMemoryMiB(child.pid());
    }
    child.kill();
    return sample;
}
struct Contender {
    const char *name;
    std::vector<QByteArray> command;
};

struct Figures {
    std::vector<double> startMs, settledMs, peakMiB;
};

// Each contender started once a round, in turn, for `runs` rounds.
std::vector<Figures> interleaved(Display *display, const std::vector<Contender> &contenders, int runs,
                                 const QString &library = {})
{
    std::vector<Figures> figures(contenders.size());
    for (int i = 0; i < runs; ++i) {
        for (size_t c = 0; c < contenders.size(); ++c) {
            const Sample sample = runOnce(display, contenders[c].command, library);
            if (sample.startMs < 0) {
                std::fprintf(stderr, "%s showed no window\n", contenders[c].name);
                continue;
            }
            figures[c].startMs.push_back(sample.startMs);
            figures[c].settledMs.push_back(sample.settledMs);
            figures[c].peakMiB.push_back(sample.peakMiB);
        }
    }
    return figures;
}

void report(const char *what, const char *unit, const std::vector<Contender> &contenders,
            const std::vector<Figures> &figures, std::vector<double> Figures::*values)
{
    const Spread ours(figures[0].*values);
    std::printf("%-24s %s %s %s", what, contenders[0].name, qPrintable(ours.text(1)), unit);
    for (size_t c = 1; c < contenders.size(); ++c) {
        const Spread theirs(figures[c].*values);
        std::printf(" | %s %s, ratio %.2f", contenders[c].name, qPrintable(theirs.text(1)),
                    theirs.median > 0 ? ours.median / theirs.median : 0.0);
    }
    std::printf("\n");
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
    std::vector<Contender> contenders{{"vanto", {VANTO_EXECUTABLE}}};
    for (const MpvPeer &peer : mpvPeers({"--idle", "--force-window"}))
        contenders.push_back({peer.name, peer.command});
    const std::vector<Figures> plain = interleaved(display, contenders, runs);
    std::printf("pinned to cores %s, medians (min..max) of %d interleaved runs\n",
                qPrintable(benchCoresText()), runs);
    report("start-up to window shown", "ms", contenders, plain, &Figures::startMs);
    report("peak memory (VmHWM)", "MiB", contenders, plain, &Figures::peakMiB);
    const double plainStart = median(plain[0].startMs);
    for (int i = 2; i < argc; ++i) {
        const int records = std::max(0, atoi(argv[i]));
        QTemporaryDir made;
        qputenv("XDG_DATA_HOME", made.filePath("data").toUtf8());
        if (const QString failed = writeGeneratedLibrary(records); !failed.isEmpty()) {
            std::fprintf(stderr, "no library of %d records: %s\n", records, qPrintable(failed));
            return 1;
        }
        const Figures sized = interleaved(display, {contenders[0]}, runs, libraryFile()).front();
        const PlaylistRead read = readPlaylist(runs);
        std::printf("library of %7d records: window shown %s ms (%.2f of the plain start), "
                    "settled %s ms, peak memory once settled %s MiB; its playlist read in %s ms, its rows %s MiB\n",
                    records, qPrintable(Spread(sized.startMs).text(1)), median(sized.startMs) / plainStart,
                    qPrintable(Spread(sized.settledMs).text(0)), qPrintable(Spread(sized.peakMiB).text(1)), qPrintable(Spread(read.ms).text(1)),
                    qPrintable(Spread(read.heldMiB).text(1)));
    }
    XCloseDisplay(display);
    return 0;
}
