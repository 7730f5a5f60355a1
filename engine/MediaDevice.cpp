#include "engine/MediaDevice.h"

#include <QRegion>
#include <QScopeGuard>

#include "core/AppError.h"
#include "core/LyricsText.h"
#include "core/PathRules.h"
#include "engine/MediaFileCheck.h"
#include "engine/MpvCalls.h"
#include "engine/VideoWidget.h"

#include <mpv/client.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>
#include <QLoggingCategory>
#include <QStandardPaths>
#include <QThread>
#include <QWidget>

#include <atomic>
#include <clocale>
#include <cmath>
#include <functional>

namespace {

const QString noDeviceOpen = QStringLiteral("No MCI device open");
const QString unknownError = QStringLiteral("Unknown error code");

// Generous bounds for work that takes tens of milliseconds on a small file.
constexpr int loadTimeoutMs = 10000;
constexpr int seekTimeoutMs = 5000;
// The reply id of a seek's command.
constexpr uint64_t seekReply = 1;
constexpr int closeTimeoutMs = 5000;
constexpr int glSetupTimeoutMs = 3000;
constexpr double renderPollSeconds = 0.002;

// A lyrics file larger than this is left to the engine as it is.
constexpr qint64 LargestLyricsBytes = 1024 * 1024;
// The black picture lyrics are shown on when a medium has none: small, since it is only
// ever scaled up, and of a screen's shape.
constexpr QSize BackdropSize(160, 90);

// Pictures beyond these take gigabytes to decode and draw; no real video is this large.
constexpr qint64 largestSide = 8192;
constexpr qint64 largestArea = 64LL * 1000 * 1000;

// Runs before the decoders start, while the tracks are known: the last moment at which
// an oversized picture can be refused without having been decoded.
const char *const preloadedHook = "on_preloaded";


QString seconds(int units)
{
    return QString::number(double(units) / MediaDevice::UnitsPerSecond, 'f', 6);
}

} // namespace

class MediaDevice::Impl : public MpvCalls {
public:
    Impl(MediaDevice *q, RenderPath path) : q(q), requestedPath(path) {}

    MediaDevice *q;
    RenderPath requestedPath;
    QPointer<VideoWidget> video;
    QPointer<QWidget> display;
    QString fileName;
    QString shownName; // the file's name as the user knows it, for messages
    Mode mode = Mode::NotOpen;
    int length = 0;
    bool hasVideo = false;
    qint64 videoTrack = 0;
    // The medium's audio tracks by the engine's ids, in their order, and their channels.
    QList<qint64> audioTracks;
    QStringList audioTitles;
    int firstAudioChannels = 0;
    // Where a UTF-8 copy of a lyrics file is kept while its medium plays.
    std::unique_ptr<QTemporaryDir> lyricsCopy;
    // A black picture for the lyrics of a medium without one, made once; and whether the
    // medium being opened shows it.
    std::unique_ptr<QTemporaryDir> backdropFolder;
    bool showsBackdrop = false;
    bool seekedToEnd = false; // audio at its end does not always report eof-reached
    // The engine's entry for the medium this device opened; events of any other entry
    // (an earlier file, what a playlist expanded into) are not this medium's.
    int64_t entryId = -1;
    bool endedEarly = false; // the engine gave up on the medium while it was open
    QString refusal;         // why the medium being opened was refused before decoding
    QRect area;              // the last DisplayArea, where the next video appears
    QRegion covered;         // of the display, by controls that lie over the video
    QSize naturalSize;
    QString gainFilter;
    // The pitch in force, and the one the pitch filter was put in with (0: no filter).
    double pitch = 1.0;
    double pitchInsertedAt = 0;
    bool filtersWritten = false;
    std::atomic<bool> drainQueued{false};

    void setMode(Mode m)
    {
        if (mode == m)
            return;
        mode = m;
        emit q->modeChanged(m);
    }

    void checkOpen() const
    {
        if (mode == Mode::NotOpen)
            throw AppError(noDeviceOpen);
    }

    static void onWakeup(void *impl)
    {
        // Called on an mpv thread: one queued drain at a time is enough.
        auto *self = static_cast<Impl *>(impl);
        if (!self->drainQueued.exchange(true))
            QMetaObject::invokeMethod(self->q, [self] { self->drainEvents(); },
                                      Qt::QueuedConnection);
    }

    void drainEvents()
    {
        drainQueued = false;
        try {
            for (mpv_event *e = mpv_wait_event(mpv, 0); e->event_id != MPV_EVENT_NONE;
                 e = mpv_wait_event(mpv, 0))
                handleEvent(*e);
        } catch (...) {
            // A slot connected to modeChanged failed; it must not unwind into Qt.
        }
    }

    void handleEvent(const mpv_event &e)
    {
        if (e.event_id == MPV_EVENT_LOG_MESSAGE) {
            const auto *log = static_cast<mpv_event_log_message *>(e.data);
            const QString text = QString::fromUtf8(log->text).trimmed();
            if (log->log_level <= MPV_LOG_LEVEL_ERROR)
                qCWarning(lcMpv).noquote() << log->prefix << text;
            else
                qCDebug(lcMpv).noquote() << log->prefix << text;
        } else if (e.event_id == MPV_EVENT_HOOK) {
            const auto *hook = static_cast<mpv_event_hook *>(e.data);
            checkPictureSize();
            giveLyricsAPicture();
            mpv_hook_continue(mpv, hook->id);
        } else if (e.event_id == MPV_EVENT_END_FILE) {
            const auto *end = static_cast<mpv_event_end_file *>(e.data);
            // A medium that breaks off while playing counts as played to its end, so
            // the player moves on instead of waiting for an end that never comes.
            if (end->playlist_entry_id == entryId && mode != Mode::NotOpen) {
                endedEarly = true;
                if (mode == Mode::Playing)
                    setMode(Mode::Stopped);
            }
        } else if (e.event_id == MPV_EVENT_PROPERTY_CHANGE) {
            const auto *property = static_cast<mpv_event_property *>(e.data);
            if (qstrcmp(property->name, Engine::AtEnd) == 0
                && property->format == MPV_FORMAT_FLAG && *static_cast<int *>(property->data)
                && mode == Mode::Playing)
                setMode(Mode::Stopped);
        }
    }

    // Runs mpv's events through handleEvent until one satisfies done; false on timeout.
    // Renders meanwhile, because libmpv holds a seek until its frame has been rendered.
    bool waitFor(const std::function<bool(const mpv_event &)> &done, int timeoutMs)
    {
        QDeadlineTimer deadline(timeoutMs);
        while (!deadline.hasExpired()) {
            // Also between events: a stream of log messages must not starve the renderer.
            if (video)
                video->renderPendingFrame();
            const mpv_event *e = mpv_wait_event(mpv, renderPollSeconds);
            if (e->event_id == MPV_EVENT_NONE)
                continue;
            handleEvent(*e);
            if (done(*e))
                return true;
        }
        return false;
    }

    bool atEnd() const { return seekedToEnd || endedEarly || flag(Engine::AtEnd); }

    // The start of the names of track `index`'s fields ("track-list/2/").
    static QByteArray trackField(qint64 index)
    {
        return Engine::TrackList + QByteArray::number(index) + "/";
    }

    bool trackIs(const QByteArray &track, const char *kind) const
    {
        char *type = mpv_get_property_string(mpv, (track + Engine::TrackType).constData());
        const bool is = type && qstrcmp(type, kind) == 0;
        mpv_free(type);
        return is;
    }

    // Refuses a medium whose picture is too large to decode (album art of that size is
    // left out and the sound plays).
    void checkPictureSize()
    {
        const qint64 tracks = integer(Engine::TrackCount, 0);
        for (qint64 i = 0; i < tracks; ++i) {
            const QByteArray track = trackField(i);
            if (!trackIs(track, "video"))
                continue;
            const qint64 w = integer((track + Engine::TrackWidth).constData(), 0);
            const qint64 h = integer((track + Engine::TrackHeight).constData(), 0);
            if (w <= largestSide && h <= largestSide && w * h <= largestArea)
                continue;
            setProperty(Engine::VideoTrack, "no");
            if (!flag((track + Engine::TrackIsCoverArt).constData()))
                refusal = QStringLiteral("画面太大（%1×%2），最大支持 %3×%3").arg(w).arg(h).arg(largestSide);
        }
    }

    // Lyrics are drawn over a picture: a medium that has lyrics but no picture of its own
    // gets a black one, held still as an album cover is, so the sound decides the end.
    void giveLyricsAPicture()
    {
        bool lyrics = false;
        const qint64 tracks = integer(Engine::TrackCount, 0);
        for (qint64 i = 0; i < tracks; ++i) {
            const QByteArray track = trackField(i);
            if (trackIs(track, "video") && !flag((track + Engine::TrackIsCoverArt).constData()))
                return;
            lyrics = lyrics || trackIs(track, "sub");
        }
        const QString backdrop = lyrics ? backdropFile() : QString();
        if (backdrop.isEmpty())
            return;
        showsBackdrop = command({Engine::AddVideo, QFile::encodeName(backdrop).constData(), "select", "",
                                 "", "yes"})
                        >= 0;
    }

    QString backdropFile()
    {
        if (!backdropFolder) {
            backdropFolder = std::make_unique<QTemporaryDir>();
            QImage black(BackdropSize, QImage::Format_RGB32);
            black.fill(Qt::black);
            if (!backdropFolder->isValid() || !black.save(backdropFolder->filePath(QStringLiteral("black.png"))))
                qCWarning(lcMpv) << "no picture could be made for lyrics";
        }
        const QString file = backdropFolder->filePath(QStringLiteral("black.png"));
        return QFileInfo::exists(file) ? file : QString();
    }

    // The sound of a ".cdg" file is a file of its own; nothing for any other medium.
    void useAudioFile(const QString &path)
    {
        setFileList(Engine::AudioFiles, path);
    }

    // A ".lrc" beside the medium that is not UTF-8 (GBK, as Chinese lyrics often are) is
    // read by the engine as it is, into nonsense: a UTF-8 copy is shown instead. Other
    // lyrics and subtitle files the engine finds and decodes by itself.
    void useLyricsBeside(const QString &medium)
    {
        QString shown;
        for (const QString &extension : {QStringLiteral(".lrc"), QStringLiteral(".LRC")}) {
            QFile lyrics(PathRules::replaceExtension(medium, extension));
            // A lyrics file is a few kilobytes; a large one is no lyrics worth a stall.
            if (lyrics.size() > LargestLyricsBytes || !lyrics.open(QIODevice::ReadOnly))
                continue;
            const QByteArray bytes = lyrics.readAll();
            if (LyricsText::isUtf8(bytes))
                break;
            if (!lyricsCopy)
                lyricsCopy = std::make_unique<QTemporaryDir>();
            QFile copy(lyricsCopy->filePath(QStringLiteral("lyrics.lrc")));
            if (lyricsCopy->isValid() && copy.open(QIODevice::WriteOnly | QIODevice::Truncate)
                && copy.write(LyricsText::asUtf8(bytes)) >= 0)
                shown = copy.fileName();
            break;
        }
        // The copy alone, not the file beside it as well.
        setProperty(Engine::SubtitlesBeside, shown.isEmpty() ? "exact" : "no");
        setFileList(Engine::SubtitleFiles, shown);
    }

    void readAudioTracks()
    {
        audioTracks.clear();
        audioTitles.clear();
        firstAudioChannels = 0;
        const qint64 tracks = integer(Engine::TrackCount, 0);
        for (qint64 i = 0; i < tracks; ++i) {
            const QByteArray track = trackField(i);
            if (!trackIs(track, "audio"))
                continue;
            if (audioTracks.isEmpty())
                firstAudioChannels = int(integer((track + Engine::TrackChannels).constData(), 0));
            audioTracks << integer((track + Engine::TrackId).constData(), 0);
            char *title = mpv_get_property_string(mpv, (track + Engine::TrackTitle).constData());
            audioTitles << QString::fromUtf8(title);
            mpv_free(title);
        }
    }

    // Leaves the engine idle with an empty playlist, whatever it was doing.
    void stopEngine()
    {
        if (integer(Engine::PlaylistCount, 0) == 0 && flag(Engine::Idle))
            return;
        command({Engine::Stop});
        waitFor([](const mpv_event &e) { return e.event_id == MPV_EVENT_IDLE; }, closeTimeoutMs);
    }

    int position() const
    {
        if (mode == Mode::NotOpen)
            return 0;
        if (atEnd())
            return length;
        // Only the end itself reads as the length, so "position < length" means running.
        const int units = qRound(number(Engine::Position) * UnitsPerSecond);
        return qBound(0, units, qMax(length - 1, 0));
    }

    void seekTo(int units)
    {
        setFlag(Engine::Pause, true);
        setMode(Mode::Stopped);
        const QByteArray target = units >= length ? QByteArray("100")
                                                  : seconds(qMax(units, 0)).toLatin1();
        // The seek's restart is the first after its reply: one from earlier, even one
        // still on its way, comes before the reply and cannot pass for this seek's end.
        int replied = -1;
        if (commandAsync(seekReply, {Engine::Seek, target.constData(),
                                     units >= length ? "absolute-percent+exact" : "absolute+exact"}) >= 0
            && waitFor([&replied](const mpv_event &e) {
                   if (e.event_id != MPV_EVENT_COMMAND_REPLY || e.reply_userdata != seekReply)
                       return false;
                   replied = changed(e.error, "command", Engine::Seek);
                   return true;
               }, seekTimeoutMs)
            && replied >= 0 && !waitForRestart())
            qCWarning(lcMpv, "the seek to %s s did not finish within %d ms", target.constData(), seekTimeoutMs);
        seekedToEnd = units >= length;
        emit q->positionJumped();
    }

    bool waitForRestart()
    {
        return waitFor([](const mpv_event &e) { return e.event_id == MPV_EVENT_PLAYBACK_RESTART; },
                       seekTimeoutMs);
    }

    VideoWidget *videoWidget()
    {
        if (!video) {
            const VideoWidget::Path path =
                requestedPath == RenderPath::OpenGL     ? VideoWidget::Path::OpenGL
                : requestedPath == RenderPath::Software ? VideoWidget::Path::Software
                                                        : VideoWidget::automaticPath();
            video = new VideoWidget(mpv, path);
            QObject::connect(video, &VideoWidget::renderContextCreated, q,
                             [this] { restoreVideo(); });
        }
        return video;
    }

    // Freeing the old GL context made libmpv deselect the video track: select it again.
    void restoreVideo()
    {
        if (mode != Mode::NotOpen && hasVideo) {
            int64_t track = videoTrack;
            changed(mpv_set_property(mpv, Engine::VideoTrack, MPV_FORMAT_INT64, &track), "setting", Engine::VideoTrack);
        }
    }

    // mpv can only start video when a render context exists; the GL path gets one from a
    // shown widget, so show it in the display once and wait for its first initialisation.
    void prepareRendering()
    {
        VideoWidget *widget = videoWidget();
        if (widget->canRender())
            return;
        if (display && display->isVisible()) {
            widget->setParent(display);
            widget->setGeometry(display->rect());
            widget->show();
            // A re-entry point: while the GL context comes up, timers (the progress
            // tick), sockets and paints run here, inside open(); user input waits.
            QDeadlineTimer deadline(glSetupTimeoutMs);
            while (!widget->canRender() && !deadline.hasExpired())
                QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 20);
            widget->hide();
        }
        if (!widget->canRender())
            widget->useSoftware();
    }

    void attachVideo(const QRect &area)
    {
        if (!display)
            return;
        VideoWidget *widget = videoWidget();
        if (widget->parentWidget() != display)
            widget->setParent(display);
        widget->setGeometry(area);
        // Where controls lie over the picture it does not draw, so a new frame does not
        // make them paint themselves again.
        const QRegion shown = QRegion(widget->rect()) - covered.translated(-area.topLeft());
        if (covered.isEmpty())
            widget->clearMask();
        else
            widget->setMask(shown);
        widget->raise();
        widget->show();
    }

    void hideVideo()
    {
        if (video)
            video->hide();
    }

    // The filter chain: the channel gains, then the pitch while it is not the original
    // one. The pitch filter keeps the settings it was put in with, so writing the chain
    // again leaves it in place; its pitch is stepped by a command.
    void applyFilters()
    {
        if (pitch == 1.0)
            pitchInsertedAt = 0;
        else if (pitchInsertedAt == 0)
            pitchInsertedAt = pitch;
        writeFilters();
        if (pitchInsertedAt != 0 && pitch != pitchInsertedAt)
            stepPitch();
    }

    void writeFilters()
    {
        QStringList chain;
        if (!gainFilter.isEmpty())
            chain << gainFilter;
        if (pitchInsertedAt != 0)
            // The R2 engine with shifted formants and the fast pitch method: mpv's defaults
            // (R3, preserved formants, the consistent method) cost 35 % of a core for a
            // stereo song, these 11 % (bench_key). The filter never crosses the original
            // pitch while in, which is all the consistent method is for.
            chain << QStringLiteral("@%1:rubberband=engine=faster:formant=shifted:pitch=speed:pitch-scale=%2")
                         .arg(QLatin1String(Engine::PitchLabel), QString::number(pitchInsertedAt, 'f', 6));
        // Filters of the engine's own configuration stay until the device has its own.
        if (chain.isEmpty() && !filtersWritten)
            return;
        filtersWritten = true;
        setProperty(Engine::AudioFilters, chain.join(QLatin1Char(',')).toUtf8().constData());
    }

    void stepPitch()
    {
        const QByteArray scale = QByteArray::number(pitch, 'f', 6);
        const char *args[] = {Engine::AudioFilterCommand, Engine::PitchLabel, Engine::SetPitch, scale.constData(),
                              nullptr};
        // Before the first sample the filter is not running yet: it is put in anew, at
        // no cost to what is heard.
        if (mpv_command(mpv, args) < 0) {
            pitchInsertedAt = pitch;
            writeFilters();
        }
    }
};

QList<QPair<QString, QString>> MediaDevice::tunedOptions()
{
    return {
        // Small output buffers, so a channel or volume change is heard within about
        // 80 ms instead of 300 ms; measured without underruns also with every core busy.
        {"audio-buffer", "0.02"}, {"pulse-buffer", "30"},
        // The software path's colour conversion and scaling (the GL path scales on the
        // GPU and ignores these): zimg on one thread, bicubic, no dithering. Measured
        // against mpv's lanczos on zimg's own threads: a fifth less CPU at a maximized
        // 720p picture with the same picture (SSIM 0.99 against bicubic); swscale's fast
        // modes cost less still but blur the chroma (SSIM 0.89 to 0.97).
        {"zimg-scaler", "bicubic"}, {"zimg-dither", "no"}, {"zimg-threads", "1"},
        // At most two decoder threads (the engine's own choice is one a core and one more,
        // up to 16): each holds frames of its own, about 5 MiB at 720p and 7 MiB at
        // 1080p, for the same CPU time. One thread decodes a generated 1080p clip here in
        // 7.3 ms a frame; the second keeps it ahead of 30 frames a second on a core half
        // as fast.
        {"vd-lavc-threads", QString::number(std::min(2, QThread::idealThreadCount()))},
        // The engine's own built-in scripts (statistics page, console, automatic
        // profiles) each run a Lua state on a thread of their own, 4 to 7 MiB in all,
        // and nothing here uses them.
        {"load-stats-overlay", "no"}, {"load-osd-console", "no"}, {"load-auto-profiles", "no"},
    };
}

MediaDevice::MediaDevice(RenderPath path, const QList<QPair<QString, QString>> &options,
                         QObject *parent)
    : QObject(parent), d(std::make_unique<Impl>(this, path))
{
    // libmpv refuses to start under a numeric locale other than "C".
    std::setlocale(LC_NUMERIC, "C");
    d->mpv = mpv_create();
    if (!d->mpv)
        throw AppError(QStringLiteral("无法启动媒体引擎"));
    const QString configDir =
        QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + "/vanto";
    const QList<QPair<QString, QString>> defaults = {
        {"vo", "libmpv"},       {"ytdl", "no"},         {"load-scripts", "no"},
        // Only the file itself plays: no playlist, reference or nested file inside it
        // is followed, and nothing is fetched from the network.
        {"access-references", "no"}, {"demuxer-lavf-o", "protocol_whitelist=file"},
        {"keep-open", "yes"},   {"idle", "yes"},        {"hwdec", "no"},
        {"input-default-bindings", "no"},               {"pause", "yes"},
        {"config", "yes"},      {"config-dir", configDir},
        // The engine's own volume carries a song's loudness gain; it is cubic, so 400
        // allows a boost of 36 dB, more than any song is given.
        {"volume-max", "400"},
    };
    const auto setOptions = [this](const QList<QPair<QString, QString>> &list) {
        for (const auto &[key, value] : list)
            Impl::changed(mpv_set_option_string(d->mpv, key.toUtf8().constData(), value.toUtf8().constData()),
                          "option", key.toUtf8().constData());
    };
    setOptions(defaults + tunedOptions() + options);
    if (Impl::changed(mpv_initialize(d->mpv), "starting", "the engine") < 0) {
        mpv_terminate_destroy(d->mpv);
        throw AppError(QStringLiteral("无法启动媒体引擎"));
    }
    // mpv.conf is read during initialisation; the caller's options win over it.
    setOptions(options);
    // The engine's own messages: errors always, all of them when the "vanto.mpv" logging
    // category is switched to debug (QT_LOGGING_RULES="vanto.mpv.debug=true").
    mpv_request_log_messages(d->mpv, lcMpv().isDebugEnabled() ? "v" : "error");
    mpv_observe_property(d->mpv, 0, Engine::AtEnd, MPV_FORMAT_FLAG);
    mpv_hook_add(d->mpv, 0, preloadedHook, 0);
    mpv_set_wakeup_callback(d->mpv, &Impl::onWakeup, d.get());
    d->videoWidget();
}

MediaDevice::~MediaDevice()
{
    mpv_set_wakeup_callback(d->mpv, nullptr, nullptr);
    // The render context must go before the handle, or libmpv aborts.
    if (d->video) {
        d->video->releaseRenderContext();
        delete d->video;
    }
    mpv_terminate_destroy(d->mpv);
}

void MediaDevice::setFileName(const QString &fileName, const QString &shownName)
{
    d->fileName = fileName;
    d->shownName = shownName;
}

QString MediaDevice::fileName() const
{
    return d->fileName;
}

void MediaDevice::open()
{
    close();
    // A picture kept from the last medium goes when this one cannot show its own.
    bool opened = false;
    const auto keptPicture = qScopeGuard([this, &opened] {
        if (!opened)
            d->hideVideo();
    });
    const QString shown = d->shownName.isEmpty() ? d->fileName : d->shownName;
    const auto failure = [&shown](const QString &reason) {
        return AppError(QStringLiteral("无法打开文件“%1”：%2").arg(shown, reason));
    };
    if (const QString reason = MediaFileCheck::whyNotPlayable(d->fileName); !reason.isEmpty())
        throw failure(reason);
    d->prepareRendering();
    d->setFlag(Engine::Pause, true);
    d->applyFilters();
    d->refusal.clear();
    d->endedEarly = false;
    d->showsBackdrop = false;
    // A picture left out of the last medium is no reason to leave out this one's.
    d->setProperty(Engine::VideoTrack, "auto");
    d->useAudioFile(PathRules::cdgAudioFor(d->fileName, [](const QString &path) { return QFileInfo(path).isFile(); }));
    d->useLyricsBeside(d->fileName);
    d->entryId = d->loadFile(d->fileName.toUtf8());
    QString reason = unknownError;
    bool started = false, loaded = false;
    d->waitFor(
        [&](const mpv_event &e) {
            if (e.event_id == MPV_EVENT_START_FILE)
                started = started
                          || static_cast<mpv_event_start_file *>(e.data)->playlist_entry_id
                                 == d->entryId;
            if (e.event_id == MPV_EVENT_FILE_LOADED && started)
                return loaded = true;
            if (e.event_id != MPV_EVENT_END_FILE)
                return false;
            const auto *end = static_cast<mpv_event_end_file *>(e.data);
            if (end->playlist_entry_id != d->entryId)
                return false; // an earlier entry's end
            if (end->reason == MPV_END_FILE_REASON_REDIRECT)
                reason = QStringLiteral("是播放列表，不是媒体文件");
            else if (end->reason == MPV_END_FILE_REASON_ERROR && end->error < 0)
                reason = QString::fromUtf8(mpv_error_string(end->error));
            return true;
        },
        loadTimeoutMs);
    if (!d->refusal.isEmpty()) {
        loaded = false;
        reason = d->refusal;
    }
    if (!loaded) {
        d->stopEngine();
        d->entryId = -1;
        throw failure(reason);
    }
    // Ready means shown at its start, so position and seeks are valid from here on.
    d->waitForRestart();
    d->length = qRound(d->number(Engine::Duration) * UnitsPerSecond);
    d->seekedToEnd = false;
    d->videoTrack = d->integer(Engine::CurrentVideoId, 0);
    d->readAudioTracks();
    d->hasVideo = d->videoTrack > 0 && (d->showsBackdrop || !d->flag(Engine::CurrentVideoIsCoverArt));
    d->naturalSize = d->hasVideo ? QSize(int(d->integer(Engine::Width, 0)), int(d->integer(Engine::Height, 0)))
                                 : QSize();
    d->setMode(Mode::Stopped);
    if (d->hasVideo)
        d->attachVideo(d->area.isValid() || !d->display ? d->area : d->display->rect());
    else
        d->hideVideo();
    opened = true;
}

void MediaDevice::close(Picture picture)
{
    if (d->mode == Mode::NotOpen)
        return;
    if (picture == Picture::Hide)
        d->hideVideo();
    d->command({Engine::Stop});
    // Going idle after the end tears down the video output, which first waits for one
    // last frame to be rendered (up to 200 ms, "render() not being called or stuck").
    // Render through that here; a later call into mpv would block on it instead.
    bool ended = false;
    d->waitFor(
        [&](const mpv_event &e) {
            ended = ended || e.event_id == MPV_EVENT_END_FILE;
            return ended && e.event_id == MPV_EVENT_IDLE;
        },
        closeTimeoutMs);
    d->entryId = -1;
    d->length = 0;
    d->seekedToEnd = false;
    d->endedEarly = false;
    d->hasVideo = false;
    d->naturalSize = QSize();
    d->setMode(Mode::NotOpen);
}

void MediaDevice::play()
{
    d->checkOpen();
    if (d->position() >= d->length)
        d->seekTo(0);
    d->seekedToEnd = false;
    d->setFlag(Engine::Pause, false);
    d->setMode(Mode::Playing);
}

void MediaDevice::stop()
{
    d->checkOpen();
    d->setFlag(Engine::Pause, true);
    d->setMode(Mode::Stopped);
}

void MediaDevice::pause()
{
    d->checkOpen();
    if (d->mode == Mode::Playing) {
        d->setFlag(Engine::Pause, true);
        d->setMode(Mode::Paused);
    } else if (d->mode == Mode::Paused) {
        play();
    }
}

void MediaDevice::rewind()
{
    d->checkOpen();
    d->seekTo(0);
}

void MediaDevice::next()
{
    d->checkOpen();
    d->seekTo(d->length);
}

void MediaDevice::previous()
{
    d->checkOpen();
    d->seekTo(0);
}

void MediaDevice::step()
{
    d->checkOpen();
    if (!d->hasVideo)
        return;
    if (d->position() >= d->length)
        d->seekTo(0);
    d->seekTo(d->position() + stepSize());
}

void MediaDevice::back()
{
    d->checkOpen();
    if (!d->hasVideo)
        return;
    d->seekTo(qMax(0, d->position() - stepSize()));
}

int MediaDevice::position() const
{
    return d->position();
}

void MediaDevice::setPosition(int position)
{
    d->checkOpen();
    d->seekTo(position);
}

void MediaDevice::setPositionPaused(int position)
{
    d->checkOpen();
    d->seekTo(position);
    if (d->position() < d->length)
        d->setMode(Mode::Paused);
}

int MediaDevice::length() const
{
    d->checkOpen();
    return d->length;
}

void MediaDevice::setDisplay(QWidget *display)
{
    d->display = display;
    if (d->mode != Mode::NotOpen && d->hasVideo && display)
        d->attachVideo(d->video ? d->video->geometry() : QRect(QPoint(), d->naturalSize));
}

QWidget *MediaDevice::display() const
{
    return d->display;
}

void MediaDevice::setCoveredParts(const QRegion &covered)
{
    d->covered = covered;
    if (d->mode != Mode::NotOpen && d->hasVideo && d->video && d->display)
        d->attachVideo(d->video->geometry());
}

void MediaDevice::setDisplayArea(const QRect &area)
{
    if (d->mode == Mode::NotOpen || !d->hasVideo)
        return;
    d->area = area;
    d->attachVideo(area);
}

MediaDevice::Mode MediaDevice::mode() const
{
    return d->mode;
}

bool MediaDevice::isOpen() const
{
    return d->mode != Mode::NotOpen;
}

bool MediaDevice::hasVideo() const
{
    d->checkOpen();
    return d->hasVideo;
}

QSize MediaDevice::naturalSize() const
{
    d->checkOpen();
    return d->naturalSize;
}

int MediaDevice::stepSize() const
{
    d->checkOpen();
    return d->length / 10;
}

MediaDevice::RenderPath MediaDevice::renderPath() const
{
    return d->video && d->video->path() == VideoWidget::Path::OpenGL ? RenderPath::OpenGL
                                                                     : RenderPath::Software;
}

void MediaDevice::setChannelGains(double left, double right)
{
    const QString l = QString::number(left, 'f', 6);
    const QString r = QString::number(right, 'f', 6);
    // One thread for the filter graph: by default it starts and ends a pool of one thread
    // a core each time the engine builds the audio chain anew, as it does at every track
    // switch; with all cores busy that held a 原唱/伴唱 switch up to 93 ms, heard as a
    // gap of up to 104 ms, against 16 ms with one (bench_vocal_switch). A pan needs none.
    d->gainFilter = QStringLiteral("@bal:lavfi=graph=[pan=stereo|FL=%1*FL+%1*FC|FR=%2*FR+%2*FC]:o=[threads=1]")
                        .arg(l, r);
    if (d->mode != Mode::NotOpen)
        d->applyFilters();
}

int MediaDevice::audioTrackCount() const
{
    return d->mode == Mode::NotOpen ? 0 : int(d->audioTracks.size());
}

QStringList MediaDevice::audioTrackTitles() const
{
    return d->mode == Mode::NotOpen ? QStringList() : d->audioTitles;
}

int MediaDevice::firstAudioTrackChannels() const
{
    return d->mode == Mode::NotOpen ? 0 : d->firstAudioChannels;
}

int MediaDevice::audioTrack() const
{
    if (d->mode == Mode::NotOpen)
        return -1;
    return int(d->audioTracks.indexOf(d->integer(Engine::AudioTrack, 0)));
}

void MediaDevice::setAudioTrack(int index)
{
    d->checkOpen();
    if (index < 0 || index >= d->audioTracks.size())
        return;
    // The engine changes decoders where the medium is; the position stays.
    int64_t id = d->audioTracks.at(index);
    d->changed(mpv_set_property(d->mpv, Engine::AudioTrack, MPV_FORMAT_INT64, &id), "setting", Engine::AudioTrack);
}

void MediaDevice::setPitch(double scale)
{
    const bool inserted = d->pitchInsertedAt != 0;
    d->pitch = scale;
    if (d->mode == Mode::NotOpen)
        return;
    // Stepped in place while the filter is in; put in or taken out at the original pitch.
    if (inserted && scale != 1.0)
        d->stepPitch();
    else
        d->applyFilters();
}

double MediaDevice::pitch() const
{
    return d->pitch;
}

void MediaDevice::setLoudnessGain(double decibels)
{
    // The engine's volume is a cube of its factor: 100 is the original level.
    const double volume = 100.0 * std::cbrt(std::pow(10.0, decibels / 20.0));
    d->changed(mpv_set_property(d->mpv, "volume", MPV_FORMAT_DOUBLE, const_cast<double *>(&volume)), "setting",
               "volume");
}

qint64 MediaDevice::droppedFrames() const
{
    return d->integer("frame-drop-count", 0) + d->integer("decoder-frame-drop-count", 0);
}
