#pragma once

#include <QByteArray>
#include <QString>
#include <QLoggingCategory>

#include <mpv/client.h>

#include <initializer_list>

Q_DECLARE_LOGGING_CATEGORY(lcMpv)

// The engine's properties and commands the media device uses, named in one place.
namespace Engine {
constexpr const char *Pause = "pause";
constexpr const char *VideoTrack = "vid";
constexpr const char *AtEnd = "eof-reached";
constexpr const char *Position = "time-pos";
constexpr const char *Duration = "duration";
constexpr const char *Width = "width";
constexpr const char *Height = "height";
constexpr const char *TrackCount = "track-list/count";
constexpr const char *TrackList = "track-list/"; // + n + "/" + a field of the track
constexpr const char *TrackType = "type";
constexpr const char *TrackWidth = "demux-w";
constexpr const char *TrackHeight = "demux-h";
constexpr const char *TrackIsCoverArt = "albumart";
constexpr const char *TrackId = "id";
constexpr const char *TrackTitle = "title";
constexpr const char *TrackChannels = "demux-channel-count";
constexpr const char *AudioTrack = "aid";
constexpr const char *AudioFiles = "audio-files";
constexpr const char *SubtitleFiles = "sub-files";
constexpr const char *SubtitlesBeside = "sub-auto";
constexpr const char *PlaylistCount = "playlist-count";
constexpr const char *Idle = "idle-active";
constexpr const char *CurrentVideoId = "current-tracks/video/id";
constexpr const char *CurrentVideoIsCoverArt = "current-tracks/video/albumart";
constexpr const char *AudioFilters = "af";
constexpr const char *Stop = "stop";
constexpr const char *AddVideo = "video-add";
constexpr const char *LoadFile = "loadfile";
constexpr const char *Seek = "seek";
constexpr const char *AudioFilterCommand = "af-command";
constexpr const char *PitchLabel = "pitch";
constexpr const char *SetPitch = "set-pitch";
} // namespace Engine

// The calls into one libmpv handle. Each goes through changed() or read(), so a failed
// one is logged under vanto.mpv: a change or command as a warning, a property read
// (often not there yet, which callers expect) for debugging.
struct MpvCalls {
    mpv_handle *mpv = nullptr;

    static int changed(int result, const char *what, const char *name);
    static bool read(int result, const char *name);
    int command(std::initializer_list<const char *> words);
    // Queues the command; its MPV_EVENT_COMMAND_REPLY carries `reply`, after every event
    // the engine sent before it ran.
    int commandAsync(uint64_t reply, std::initializer_list<const char *> words);
    void setProperty(const char *name, const char *value);
    void setFlag(const char *name, bool on);
    bool flag(const char *name) const;
    double number(const char *name) const;
    qint64 integer(const char *name, qint64 fallback) const;
    // A list option of the engine: `path` alone, or nothing when it is empty.
    void setFileList(const char *option, const QString &path);
    // Starts loading the file; the engine's entry id, or -1.
    int64_t loadFile(const QByteArray &path);
};
