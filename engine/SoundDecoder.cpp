#include "engine/SoundDecoder.h"

#include "core/AppError.h"
#include "core/PathRules.h"
#include "engine/MpvCalls.h"

#include <QFileInfo>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <clocale>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <optional>
#include <thread>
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


// A named pipe in a folder of its own, for the engine's PCM output to write into.
// Opened here for reading and writing, it never blocks the output's open and never
// reads as ended before the output is done.
class SoundPipe {
public:
    explicit SoundPipe(const QString &file)
        : m_path(QFile::encodeName(m_dir.filePath(QStringLiteral("sound"))))
    {
        if (!m_dir.isValid() || mkfifo(m_path.constData(), 0600) != 0
            || (m_fd = ::open(m_path.constData(), O_RDWR | O_NONBLOCK | O_CLOEXEC)) < 0)
            cannotRead(file, QStringLiteral("无法建立管道"));
    }
    ~SoundPipe() { ::close(m_fd); }
    SoundPipe(const SoundPipe &) = delete;
    SoundPipe &operator=(const SoundPipe &) = delete;

    const QByteArray &path() const { return m_path; }
    int fd() const { return m_fd; }

    // Runs `work` while another thread reads and drops whatever is written.
    template<typename Work>
    void emptiedWhile(Work work) const
    {
        std::atomic<bool> done = false;
        std::thread reader([&] {
            char dropped[64 * 1024];
            while (!done) {
                pollfd ready{m_fd, POLLIN, 0};
                if (::poll(&ready, 1, WaitMs) > 0)
                    while (::read(m_fd, dropped, sizeof dropped) > 0) {
                    }
            }
        });
        work();
        done = true;
        reader.join();
    }

private:
    QTemporaryDir m_dir;
    QByteArray m_path;
    int m_fd = -1;
};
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
    const SoundPipe pipe(file);
    std::optional<ReadingEngine> engine(std::in_place, file,
                                        QList<std::pair<const char *, QByteArray>>{
                                            {"ao", "pcm"},
                                            {"ao-pcm-file", pipe.path()},
                                            {"ao-pcm-waveheader", "no"},
                                            {"audio-format", "float"},
                                            {"audio-samplerate", QByteArray::number(SampleRate)},
                                            {"audio-channels", "stereo"},
                                            {"aid", QByteArray::number(index + 1)},
                                            {"pause", "no"}});
    // However the decode ends, the engine ends while the pipe is still read: its output
    // may be opening the pipe or blocked writing into it.
    const auto endEngine = qScopeGuard([&] { pipe.emptiedWhile([&] { engine.reset(); }); });
    engine->load(file);

    constexpr qsizetype FrameBytes = Channels * sizeof(float);
    std::vector<char> buffer(64 * 1024);
    qsizetype held = 0; // bytes of a frame not complete yet
    // Stops at a cancel: the output writes as fast as it decodes, so the pipe may never
    // run empty before the song's end.
    const auto drain = [&] {
        while (!canceled) {
            const ssize_t got = ::read(pipe.fd(), buffer.data() + held, buffer.size() - size_t(held));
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
    // Nothing in this loop may wait for the engine: its output thread blocks on a full
    // pipe while holding a lock the engine's core needs, and only this loop empties the
    // pipe. So the track playing is asked for without waiting, and told as an event.
    constexpr uint64_t AudioTrackReply = 1;
    bool loaded = false;
    const int wakeup = mpv_get_wakeup_pipe(engine->mpv);
    while (!canceled) {
        pollfd ready[] = {{pipe.fd(), POLLIN, 0}, {wakeup, POLLIN, 0}};
        ::poll(ready, wakeup >= 0 ? 2 : 1, WaitMs);
        if (ready[0].revents & POLLIN)
            drain();
        if (ready[1].revents & POLLIN) {
            char ignored[64];
            while (::read(wakeup, ignored, sizeof ignored) > 0) {
            }
        }
        for (mpv_event event = *mpv_wait_event(engine->mpv, 0); event.event_id != MPV_EVENT_NONE;
             event = *mpv_wait_event(engine->mpv, 0)) {
            if (event.event_id == MPV_EVENT_FILE_LOADED) {
                loaded = true;
                mpv_get_property_async(engine->mpv, AudioTrackReply, "current-tracks/audio/id", MPV_FORMAT_INT64);
            } else if (event.event_id == MPV_EVENT_GET_PROPERTY_REPLY && event.reply_userdata == AudioTrackReply) {
                const auto *track = static_cast<const mpv_event_property *>(event.data);
                if (event.error < 0 || track->format != MPV_FORMAT_INT64
                    || *static_cast<const int64_t *>(track->data) != index + 1)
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
