/*
 * Runs both ends of a conversation over pipes: the parent writes one path a line to a child
 * process and reads back one line of compact JSON, which toJson() makes and fromJson() reads.
 * analyse() keeps its child in a thread_local, so each calling thread has its own and needs no
 * lock. The answers to songs do not name their file, so a path is sent only after the previous
 * answer was taken. A song that fails comes back as an object with an "error" key and leaves the
 * child running; cancelling ends the child, and the next call starts another.
 */
#include "analysis/SoundProcess.h"

#include "analysis/SongAnalysis.h"
#include "core/AppError.h"
#include "desktop/ThreadPriority.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTextStream>

#include <memory>
#include <optional>

namespace {

// How long one wait for the child lasts before `canceled` is looked at.
constexpr int WaitMs = 50;

} // namespace

namespace SoundProcess {

namespace {

// One answer: what was found, or why nothing was.
QByteArray answerFor(const QString &file)
{
    // analyseSong() wants a flag to watch, but this one stays false: the parent cancels by killing
    // the whole process.
    const std::atomic<bool> notCanceled = false;
    try {
        return toJson(analyseSong(file, notCanceled));
    } catch (const AppError &error) {
        // Compact JSON escapes line breaks inside the message, so even a message of several lines
        // stays one line for the parent's readLine().
        return QJsonDocument(QJsonObject{{"error", error.message()}}).toJson(QJsonDocument::Compact);
    }
}

// The analysing child of one thread of the parent.
struct Child {
    QString program;
    Priority priority = Priority::WhenIdle;
    // Null while the thread has no child. A QProcess belongs to the thread that made it, so end()
    // has to be called there.
    std::unique_ptr<QProcess> process;

    // Kills instead of closing the input, because a child in the middle of a song would not notice
    // that before the song is done. The wait lets the process finish before its QProcess is
    // destroyed. Does nothing without a child.
    void end()
    {
        if (!process)
            return;
        process->kill();
        process->waitForFinished();
        process.reset();
    }
};

thread_local Child child;

} // namespace

void endChild()
{
    child.end();
}

int analyseForParent(const QString &file, Priority priority, QTextStream &in, QTextStream &out, QTextStream &err)
{
    // Not tied to a core of its own: tied to one, it would wait whenever that core is
    // busy, however idle the others are. It decodes one track at a time on one thread.
    std::optional<OnlyWhenIdle> meanwhile;
    // Held in an optional so that it lasts until the function returns, past the end of this `if`.
    if (priority == Priority::WhenIdle)
        meanwhile.emplace();
    if (file != QLatin1String("-")) {
        const QByteArray answer = answerFor(file);
        // The answer is parsed back to tell a failure from a finding, since only here does it also
        // decide the exit code.
        if (const QJsonObject said = QJsonDocument::fromJson(answer).object(); said.contains("error")) {
            err << said.value("error").toString() << '\n';
            return 1;
        }
        out << answer << '\n';
        return 0;
    }
    // readLine() gives a null string once the parent has closed the pipe; an empty line ends the
    // loop as well.
    for (QString path = in.readLine(); !path.isNull() && !path.isEmpty(); path = in.readLine()) {
        out << answerFor(path) << '\n';
        // Without the flush the answer could stay in the stream's buffer, and parent and child
        // would wait for each other.
        out.flush();
    }
    return 0;
}

SongSound analyse(const QString &program, const QString &file, const std::atomic<bool> &canceled,
                  Priority priority)
{
    // The priority is fixed when the child starts, by --when-idle, so another priority needs
    // another child, as does another program or a child that has ended.
    if (child.process
        && (child.program != program || child.priority != priority || child.process->state() != QProcess::Running))
        child.end();
    if (!child.process) {
        child.program = program;
        child.priority = priority;
        child.process = std::make_unique<QProcess>();
        QStringList arguments{QStringLiteral("--analyse-sound"), QStringLiteral("-")};
        if (priority == Priority::WhenIdle)
            arguments << QStringLiteral("--when-idle");
        child.process->start(program, arguments);
        if (!child.process->waitForStarted()) {
            child.end();
            throw AppError(QStringLiteral("无法分析 %1：无法启动 %2").arg(file, program));
        }
    }
    QProcess &process = *child.process;
    process.write(file.toUtf8() + '\n');
    // Waits in slices of WaitMs, so a cancel is noticed within about 50 ms. The line is looked for
    // first: an answer already complete is taken even if `canceled` was set meanwhile.
    while (!process.canReadLine()) {
        if (canceled) {
            // A child left alive would still answer this song, and that line would be read as the
            // answer for the next one.
            child.end();
            return SongSound();
        }
        if (process.state() != QProcess::Running) {
            child.end();
            throw AppError(QStringLiteral("无法分析 %1：分析进程意外结束").arg(file));
        }
        process.waitForReadyRead(WaitMs);
    }
    const QByteArray answer = process.readLine();
    // Looked at before fromJson(), which would return nullopt for an error answer, as it has no
    // loudness, and the child's reason would be lost.
    if (const QJsonObject said = QJsonDocument::fromJson(answer).object(); said.contains("error"))
        throw AppError(said.value("error").toString());
    const std::optional<SongSound> sound = fromJson(answer);
    if (!sound)
        throw AppError(QStringLiteral("无法分析 %1：分析进程的回答看不懂").arg(file));
    return *sound;
}

QByteArray toJson(const SongSound &sound)
{
    QJsonArray loudness;
    // Renditions are told apart by position alone, so this order has to match the one fromJson()
    // reads. A loudness that was not measured is written as null, which keeps it distinct from 0.
    for (const RenditionLoudness &rendition : sound.loudness)
        loudness.append(QJsonObject{{"lufs", rendition.lufs ? QJsonValue(*rendition.lufs) : QJsonValue()},
                                    {"peak", rendition.truePeakDb}});
    const QJsonObject object{{"accompaniment", storedWord(sound.accompaniment)},
                             {"foundBy", storedWord(sound.foundBy)},
                             {"analysed", sound.analysed},
                             {"size", sound.size},
                             {"modified", sound.modifiedMs},
                             {"loudness", loudness}};
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

std::optional<SongSound> fromJson(const QByteArray &json)
{
    const QJsonDocument document = QJsonDocument::fromJson(json.trimmed());
    const QJsonArray loudness = document.object().value("loudness").toArray();
    // Only the overall shape is checked strictly; other missing fields take defaults, such as
    // false for `analysed` and -1 for the size.
    if (!document.isObject() || loudness.size() != 3)
        return std::nullopt;
    const QJsonObject object = document.object();
    SongSound sound;
    sound.accompaniment = accompanimentOf(object.value("accompaniment").toString());
    sound.foundBy = foundByOf(object.value("foundBy").toString());
    sound.analysed = object.value("analysed").toBool();
    sound.size = object.value("size").toInteger(-1);
    sound.modifiedMs = object.value("modified").toInteger(-1);
    for (int r = 0; r < 3; ++r) {
        const QJsonObject rendition = loudness.at(r).toObject();
        if (!rendition.value("lufs").isNull())
            sound.loudness[r].lufs = rendition.value("lufs").toDouble();
        sound.loudness[r].truePeakDb = rendition.value("peak").toDouble(RenditionLoudness::SilencePeakDb);
    }
    return sound;
}

} // namespace SoundProcess
