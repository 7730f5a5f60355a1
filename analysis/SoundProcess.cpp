#include "analysis/SoundProcess.h"

#include "analysis/SongAnalysis.h"
#include "core/AppError.h"
#include "desktop/ThreadPriority.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTextStream>

#include <cmath>

namespace {

// How long one wait for the child lasts before `canceled` is looked at.
constexpr int WaitMs = 50;

} // namespace

namespace SoundProcess {

int analyseForParent(const QString &file, QTextStream &out, QTextStream &err)
{
    keepToOneCore();
    const OnlyWhenIdle meanwhile;
    const std::atomic<bool> notCanceled = false;
    try {
        out << toJson(analyseSong(file, notCanceled)) << '\n';
        return 0;
    } catch (const AppError &error) {
        err << error.message() << '\n';
        return 1;
    }
}

SongSound analyse(const QString &program, const QString &file, const std::atomic<bool> &canceled)
{
    QProcess child;
    child.start(program, {QStringLiteral("--analyse-sound"), file});
    if (!child.waitForStarted())
        throw AppError(QStringLiteral("无法分析 %1：无法启动 %2").arg(file, program));
    while (!child.waitForFinished(WaitMs)) {
        if (canceled || child.state() == QProcess::NotRunning) {
            child.kill();
            child.waitForFinished();
            return SongSound();
        }
    }
    const QString said = QString::fromUtf8(child.readAllStandardError()).trimmed();
    if (child.exitStatus() != QProcess::NormalExit)
        throw AppError(QStringLiteral("无法分析 %1：分析进程意外结束").arg(file));
    if (child.exitCode() != 0)
        throw AppError(said.isEmpty() ? QStringLiteral("无法分析 %1").arg(file) : said);
    const std::optional<SongSound> sound = fromJson(child.readAllStandardOutput());
    if (!sound)
        throw AppError(QStringLiteral("无法分析 %1：分析进程的回答看不懂").arg(file));
    return *sound;
}

QByteArray toJson(const SongSound &sound)
{
    QJsonArray loudness;
    for (const RenditionLoudness &rendition : sound.loudness)
        loudness.append(QJsonObject{{"lufs", rendition.lufs ? QJsonValue(*rendition.lufs) : QJsonValue()},
                                    {"peak", std::isfinite(rendition.truePeakDb) ? rendition.truePeakDb : -200.0}});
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
        sound.loudness[r].truePeakDb = rendition.value("peak").toDouble(-200);
    }
    return sound;
}

} // namespace SoundProcess
