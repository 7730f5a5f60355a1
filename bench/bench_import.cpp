// Importing an old Paradox song book of 100,000 records: the real program's
// `vanto --import-library` end to end (a process of its own: start, read, decode, map,
// check every file, store in one transaction), beside reading the same table with pxlib
// alone (every record through PX_retrieve_record, its Alpha fields converted by pxlib's
// iconv from GBK). The two run in interleaved pairs (pxlib, vanto, pxlib, ...) on the
// cores this process may use, which the import's process inherits: run it pinned, as
// `taskset -c 6-8 bench_import [pairs]`. Figures are medians with their range; the
// import's peak memory is its own process's (ru_maxrss, see Launcher).
#include "bench/Median.h"
#include "tests/support/ParadoxFixtures.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

#include <fcntl.h>
#include <sched.h>
#include <spawn.h>
#include <unistd.h>
#include <sys/resource.h>
#include <sys/wait.h>

extern "C" {
#include <paradox.h>
}

extern char **environ;

namespace {

constexpr int Records = 100000;
constexpr int DefaultPairs = 7;

using ParadoxFixtures::gbk;

void writeBook(const QString &file)
{
    QList<QList<QByteArray>> rows;
    rows.reserve(Records);
    for (int i = 1; i <= Records; ++i) {
        const QByteArray number = QByteArray::number(i).rightJustified(5, '0');
        const QByteArray name = number + gbk("-月亮代表我的心.mpg");
        rows.append({number, name, gbk("国语"), gbk("邓丽君"), gbk("淡淡幽情"),
                     gbk("D:\\歌曲\\国语\\") + name});
    }
    if (!ParadoxFixtures::write(file, ParadoxFixtures::songFields(), rows, 936))
        qFatal("pxlib could not write the table");
}

// Every record with every field as pxlib gives it; the checksum keeps the work done.
double pxlibAlone(const QString &file, long &checksum)
{
    QElapsedTimer timer;
    timer.start();
    pxdoc_t *doc = PX_new();
    if (PX_open_file(doc, QFile::encodeName(file).constData()) < 0)
        qFatal("pxlib could not open the table");
    PX_set_parameter(doc, "targetencoding", "UTF-8");
    const int fields = PX_get_num_fields(doc);
    for (int record = 0; record < PX_get_num_records(doc); ++record) {
        pxval_t **values = PX_retrieve_record(doc, record);
        if (!values)
            qFatal("pxlib could not read record %d", record);
        for (int field = 0; field < fields; ++field) {
            if (!values[field]->isnull)
                checksum += values[field]->value.str.len;
            if (!values[field]->isnull && values[field]->value.str.val)
                doc->free(doc, values[field]->value.str.val);
            doc->free(doc, values[field]);
        }
        doc->free(doc, values);
    }
    PX_close(doc);
    PX_delete(doc);
    return timer.nsecsElapsed() / 1e6;
}

struct Import {
    double ms = 0;
    double cpuMs = 0; // user and system time: the rest of ms it waited (the disk)
    double peakMb = 0;
};

// The program as a script runs it, into an empty library of its own: spawned and
// waited for here, so that the peak memory is this run's alone.
Import importing(const QString &file, const QString &home, int run)
{
    const QString data = QDir(home).filePath(QStringLiteral("data%1").arg(run));
    QDir().mkpath(data);
    std::vector<QByteArray> environment;
    for (char **variable = environ; *variable; ++variable) {
        const QByteArray entry(*variable);
        if (!entry.startsWith("XDG_DATA_HOME=") && !entry.startsWith("XDG_CONFIG_HOME=") && !entry.startsWith("DISPLAY="))
            environment.push_back(entry);
    }
    environment.push_back("XDG_DATA_HOME=" + QFile::encodeName(data));
    environment.push_back("XDG_CONFIG_HOME=" + QFile::encodeName(QDir(home).filePath(QStringLiteral("config"))));
    const std::vector<QByteArray> arguments = {
        VANTO_EXECUTABLE, "--import-library", QFile::encodeName(file), "--map",
        ("D:\\歌曲=" + QDir(home).filePath(QStringLiteral("media"))).toUtf8()};
    std::vector<char *> argv, envp;
    for (const QByteArray &argument : arguments)
        argv.push_back(const_cast<char *>(argument.constData()));
    argv.push_back(nullptr);
    for (const QByteArray &entry : environment)
        envp.push_back(const_cast<char *>(entry.constData()));
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    QElapsedTimer timer;
    timer.start();
    pid_t child = 0;
    if (posix_spawn(&child, VANTO_EXECUTABLE, &actions, nullptr, argv.data(), envp.data()) != 0)
        qFatal("could not start %s", VANTO_EXECUTABLE);
    int status = 0;
    rusage usage {};
    if (wait4(child, &status, 0, &usage) != child)
        qFatal("could not wait for the import");
    Import result;
    result.ms = timer.nsecsElapsed() / 1e6;
    posix_spawn_file_actions_destroy(&actions);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        qFatal("the import failed (status %d)", status);
    result.peakMb = usage.ru_maxrss / 1024.0;
    const auto ms = [](const timeval &time) { return time.tv_sec * 1e3 + time.tv_usec / 1e3; };
    result.cpuMs = ms(usage.ru_utime) + ms(usage.ru_stime);
    QDir(data).removeRecursively();
    return result;
}

// Starts the imports from a process of its own, forked before the table is made: a
// child's peak memory (ru_maxrss) takes in that of the process it was started from, which
// would otherwise be this bench's with its 100,000 rows.
class Launcher {
public:
    Launcher(const QString &file, const QString &home)
    {
        int requests[2], results[2];
        if (pipe(requests) != 0 || pipe(results) != 0)
            qFatal("no pipes");
        m_pid = fork();
        if (m_pid < 0)
            qFatal("could not fork");
        if (m_pid == 0) {
            ::close(requests[1]);
            ::close(results[0]);
            for (int run = 0; ::read(requests[0], &run, sizeof run) == sizeof run;) {
                const Import result = importing(file, home, run);
                if (::write(results[1], &result, sizeof result) != sizeof result)
                    _exit(1);
            }
            _exit(0);
        }
        ::close(requests[0]);
        ::close(results[1]);
        m_requests = requests[1];
        m_results = results[0];
    }
    ~Launcher()
    {
        ::close(m_requests);
        ::close(m_results);
        waitpid(m_pid, nullptr, 0);
    }

    Import run(int number)
    {
        Import result;
        if (::write(m_requests, &number, sizeof number) != sizeof number
            || ::read(m_results, &result, sizeof result) != sizeof result)
            qFatal("the launcher stopped");
        return result;
    }

private:
    pid_t m_pid = -1;
    int m_requests = -1;
    int m_results = -1;
};

QString cores()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    sched_getaffinity(0, sizeof set, &set);
    QStringList list;
    for (int core = 0; core < CPU_SETSIZE; ++core)
        if (CPU_ISSET(core, &set))
            list << QString::number(core);
    return QStringLiteral("%1 (%2)").arg(list.size()).arg(list.join(QLatin1Char(',')));
}

void report(const char *what, const std::vector<double> &values, const char *unit)
{
    const auto [low, high] = std::minmax_element(values.begin(), values.end());
    std::printf("%s median %.2f %s (%.2f to %.2f)\n", what, median(values), unit, *low, *high);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int pairs = argc > 1 ? std::max(1, atoi(argv[1])) : DefaultPairs;
    QTemporaryDir home;
    const QString file = home.filePath(QStringLiteral("play.DB"));
    Launcher launcher(file, home.path());
    writeBook(file);
    std::printf("table: %d records, %lld bytes; %d pairs on cores %s\n", Records, QFileInfo(file).size(), pairs,
                qPrintable(cores()));

    std::vector<double> alone, imported, cpu, ratios, peaks;
    long checksum = 0;
    for (int pair = 0; pair < pairs; ++pair) {
        alone.push_back(pxlibAlone(file, checksum));
        const Import result = launcher.run(pair);
        imported.push_back(result.ms);
        cpu.push_back(result.cpuMs);
        peaks.push_back(result.peakMb);
        ratios.push_back(result.ms / alone.back());
        std::printf("pair %d: pxlib %.0f ms, vanto %.0f ms (%.0f ms CPU, %.2fx), %.1f MB\n", pair + 1, alone.back(),
                    result.ms, result.cpuMs, ratios.back(), result.peakMb);
    }
    std::printf("checksum %ld\n", checksum);
    report("pxlib alone, every record and field (iconv GBK->UTF-8):", alone, "ms");
    report("vanto --import-library, end to end:                    ", imported, "ms");
    report("vanto's CPU time (user and system):                    ", cpu, "ms");
    report("ratio of each pair (vanto / pxlib):                    ", ratios, "x");
    report("vanto's peak memory (ru_maxrss):                       ", peaks, "MB");
    return 0;
}
