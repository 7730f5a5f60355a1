#include "engine/SoundDecoder.h"

#include "core/AppError.h"
#include "core/PathRules.h"
#include "engine/MpvCalls.h"

#include <QFileInfo>
#include <QTemporaryDir>

#include <clocale>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <vector>

namespace {

// How long one wait for the engine or the pipe lasts before `canceled` is looked at.
constexpr int WaitMs = 50;

// One engine of its own, made for reading: no picture, no subtitles, nothing but the file.
class ReadingEngine : public MpvCalls {
public:
    explicit ReadingEngine(const QString &file, const QList<std::pair<const char *, QByteArray>> &options)
    {
        // libmpv refuses a numeric locale other than "C"; the program set it at start,
        // and setting it again from this thread would race with the others.
        if (qstrcmp(std::setlocale(LC_NUMERIC, nullptr), "C") != 0)
            std::setlocale(LC_NUMERIC, "C");
        mpv = mpv_create();
        if (!mpv)
            throw AppError(QStringLiteral("无法启动媒体引擎"));
        const QList<std::pair<const char *, QByteArray>> defaults = {
            {"config", "no"}, {"load-scripts", "no"}, {"ytdl", "no"}, {"osc", "no"},
            {"access-references", "no"}, {"demuxer-lavf-o", "protocol_whitelist=file"},
            {"vid", "no"}, {"sid", "no"}, {"idle", "yes"}, {"keep-open", "no"},
            {"audio-display", "no"}, {"cache", "no"}, {"ad-lavc-threads", "1"},
            // The engine's own scripts each start an interpreter of their own.
            {"load-stats-overlay", "no"}, {"load-osd-console", "no"}, {"load-auto-profiles", "no"},
            {"terminal", "no"}, {"input-default-bindings", "no"},
        };
        for (const auto &[name, value] : defaults + options)
            changed(mpv_set_option_string(mpv, name, value.constData()), "option", name);
        if (mpv_initialize(mpv) < 0) {
            mpv_terminate_destroy(mpv);
            mpv = nullptr;
            throw AppError(QStringLiteral("无法启动媒体引擎"));
        }
        setFileList("audio-files", PathRules::cdgAudioFor(file, [](const QString &path) {
                        return QFileInfo(path).isFile();
                    }));
    }
    ~ReadingEngine() { mpv_terminate_destroy(mpv); }
    ReadingEngine(const ReadingEngine &) = delete;
    ReadingEngine &operator=(const ReadingEngine &) = delete;

    // Starts reading `file`; a file the engine refuses outright tells no event after.
    void load(const QString &file)
    {
        if (file.isEmpty() || loadFile(QFile::encodeName(file)) < 0)
            throw AppError(QStringLiteral("无法分析 %1：无法打开").arg(file));
    }

    // The next event within WaitMs; MPV_EVENT_NONE when none came.
    mpv_event next() { return *mpv_wait_event(mpv, WaitMs / 1000.0); }
};

[[noreturn]] void cannotRead(const QString &file, const QString &why)
{
    throw AppError(QStringLiteral("无法分析 %1：%2").arg(file, why));
}

QString endReason(const mpv_event &event)
{
    const auto *end = static_cast<const mpv_event_end_file *>(event.data);
    if (end && end->reason == MPV_END_FILE_REASON_ERROR)
        // With the picture left out, a file without sound has nothing to play.
        return end->error == MPV_ERROR_NOTHING_TO_PLAY ? QStringLiteral("没有声音")
                                                       : QString::fromUtf8(mpv_error_string(end->error));
    return QString();
}

} // namespace

SoundDecoder::Tracks SoundDecoder::tracksOf(const QString &file, const std::atomic<bool> &canceled)
{
    ReadingEngine engine(file, {{"ao", "null"}, {"pause", "yes"}});
    engine.load(file);
    while (!canceled) {
        const mpv_event event = engine.next();
        if (event.event_id == MPV_EVENT_END_FILE) {
            const QString why = endReason(event);
            cannotRead(file, why.isEmpty() ? QStringLiteral("无法打开") : why);
        }
        if (event.event_id != MPV_EVENT_FILE_LOADED)
            continue;
        Tracks tracks;
        const qint64 count = engine.integer(Engine::TrackCount, 0);
        for (qint64 i = 0; i < count; ++i) {
            const QByteArray track = Engine::TrackList + QByteArray::number(i) + '/';
            char *type = mpv_get_property_string(engine.mpv, (track + Engine::TrackType).constData());
            const bool audio = type && qstrcmp(type, "audio") == 0;
            mpv_free(type);
            if (!audio)
                continue;
            char *title = mpv_get_property_string(engine.mpv, (track + Engine::TrackTitle).constData());
            tracks.titles << QString::fromUtf8(title ? title : "");
            mpv_free(title);
            if (tracks.count++ == 0)
                tracks.firstChannels = int(engine.integer((track + Engine::TrackChannels).constData(), 0));
        }
        return tracks;
    }
    return {};
}

bool SoundDecoder::decode(const QString &file, int index, const Take &take, const std::atomic<bool> &canceled)
{
    // The engine's PCM output writes into a pipe that is read here as it fills, so no
    // song is ever held whole, in memory or on disk.
    QTemporaryDir dir;
    const QByteArray pipePath = QFile::encodeName(dir.filePath(QStringLiteral("sound")));
    if (!dir.isValid() || mkfifo(pipePath.constData(), 0600) != 0)
        cannotRead(file, QStringLiteral("无法建立管道"));
    // An output still writing when the pipe is closed (a canceled decode) gets an error
    // instead of ending the program.
    static const bool ignoresBrokenPipes = [] { return std::signal(SIGPIPE, SIG_IGN) != SIG_ERR; }();
    Q_UNUSED(ignoresBrokenPipes);
    ReadingEngine engine(file, {{"ao", "pcm"},
                                {"ao-pcm-file", pipePath},
                                {"ao-pcm-waveheader", "no"},
                                {"audio-format", "float"},
                                {"audio-samplerate", QByteArray::number(SampleRate)},
                                {"audio-channels", "stereo"},
                                {"aid", QByteArray::number(index + 1)},
                                {"pause", "no"}});
    // Opened for reading and writing, the pipe never blocks the output's open and never
    // reads as ended before the output is done. Declared after the engine, it is closed
    // first: an output blocked on a full pipe is released before the engine is ended.
    const int pipe = ::open(pipePath.constData(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (pipe < 0)
        cannotRead(file, QStringLiteral("无法建立管道"));
    const std::unique_ptr<int, void (*)(int *)> closePipe(new int(pipe), [](int *fd) {
        ::close(*fd);
        delete fd;
    });
    engine.load(file);

    constexpr qsizetype FrameBytes = Channels * sizeof(float);
    std::vector<char> buffer(64 * 1024);
    qsizetype held = 0; // bytes of a frame not complete yet
    const auto drain = [&] {
        for (;;) {
            const ssize_t got = ::read(pipe, buffer.data() + held, buffer.size() - size_t(held));
            if (got <= 0)
                return;
            held += got;
            const qsizetype frames = held / FrameBytes;
            take(reinterpret_cast<const float *>(buffer.data()), frames);
            const qsizetype used = frames * FrameBytes;
            std::copy(buffer.begin() + used, buffer.begin() + held, buffer.begin());
            held -= used;
        }
    };
    bool loaded = false;
    const int wakeup = mpv_get_wakeup_pipe(engine.mpv);
    while (!canceled) {
        pollfd ready[] = {{pipe, POLLIN, 0}, {wakeup, POLLIN, 0}};
        ::poll(ready, wakeup >= 0 ? 2 : 1, WaitMs);
        if (ready[0].revents & POLLIN)
            drain();
        if (ready[1].revents & POLLIN) {
            char ignored[64];
            while (::read(wakeup, ignored, sizeof ignored) > 0) {
            }
        }
        for (mpv_event event = *mpv_wait_event(engine.mpv, 0); event.event_id != MPV_EVENT_NONE;
             event = *mpv_wait_event(engine.mpv, 0)) {
            if (event.event_id == MPV_EVENT_FILE_LOADED) {
                loaded = true;
                if (engine.integer("current-tracks/audio/id", -1) != index + 1)
                    cannotRead(file, QStringLiteral("没有第 %1 条音轨").arg(index + 1));
            } else if (event.event_id == MPV_EVENT_END_FILE) {
                const QString why = endReason(event);
                if (!why.isEmpty() || !loaded)
                    cannotRead(file, why.isEmpty() ? QStringLiteral("无法打开") : why);
                drain();
                return true;
            }
        }
    }
    return false;
}
