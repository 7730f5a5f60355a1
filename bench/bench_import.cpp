// Importing an old Paradox song book of 100,000 records: the real program's
// `vanto --import-library` end to end (a process of its own: start, read, decode, map,
// check every file, store in one transaction), beside reading the same table with pxlib
// alone (every record through PX_retrieve_record, its Alpha fields converted by pxlib's
// iconv from GBK). Median of three; the import's peak memory is its process's.
//   bench_import
#include "bench/Median.h"
#include "tests/support/ParadoxFixtures.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>
#include <vector>

#include <sys/resource.h>
#include <sys/wait.h>

extern "C" {
#include <paradox.h>
}

namespace {

constexpr int Records = 100000;
constexpr int Runs = 3;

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
    long peakKb = 0;
    int exitCode = -1;
};

// The program as a script runs it, into an empty library of its own.
Import importing(const QString &file, const QString &home, int run)
{
    const QString data = QDir(home).filePath(QStringLiteral("data%1").arg(run));
    QDir().mkpath(data);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_DATA_HOME"), data);
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), QDir(home).filePath(QStringLiteral("config")));
    environment.remove(QStringLiteral("DISPLAY"));
    QProcess program;
    program.setProcessEnvironment(environment);
    program.setStandardOutputFile(QProcess::nullDevice());
    QElapsedTimer timer;
    timer.start();
    program.start(QStringLiteral(VANTO_EXECUTABLE),
                  {QStringLiteral("--import-library"), file, QStringLiteral("--map"),
                   QStringLiteral("D:\\歌曲=%1").arg(QDir(home).filePath(QStringLiteral("media")))});
    program.waitForFinished(-1);
    Import result;
    result.ms = timer.nsecsElapsed() / 1e6;
    result.exitCode = program.exitCode();
    // The largest of the children waited for so far: each run's is at least the one before's.
    rusage usage {};
    getrusage(RUSAGE_CHILDREN, &usage);
    result.peakKb = usage.ru_maxrss;
    return result;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir home;
    const QString file = home.filePath(QStringLiteral("play.DB"));
    writeBook(file);
    std::printf("table: %d records, %lld bytes\n", Records, QFileInfo(file).size());

    std::vector<double> alone, imported;
    long checksum = 0, peakKb = 0;
    for (int run = 0; run < Runs; ++run) {
        alone.push_back(pxlibAlone(file, checksum));
        const Import result = importing(file, home.path(), run);
        if (result.exitCode != 0)
            qFatal("the import failed (exit code %d)", result.exitCode);
        imported.push_back(result.ms);
        peakKb = result.peakKb;
    }
    std::printf("pxlib alone, every record and field (iconv GBK->UTF-8): %.0f ms (checksum %ld)\n", median(alone),
                checksum);
    std::printf("vanto --import-library, end to end:                    %.0f ms, peak memory %.1f MB\n",
                median(imported), peakKb / 1024.0);
    return 0;
}
