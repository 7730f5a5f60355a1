#pragma once

#include "core/ChannelChoice.h"
#include "core/DatJournal.h"
#include "core/PlayerState.h"
#include "core/RequestQueue.h"
#include "core/SongRecord.h"
#include "core/SongSound.h"
#include "core/SungMeter.h"
#include "desktop/RoomSettings.h"
#include "engine/MediaDevice.h"
#include "session/KnownSound.h"
#include "session/VideoStage.h"

#include <QLoggingCategory>
#include <QObject>
#include <QStringList>
#include <QTimer>

class Library;
struct PlaylistPaths;

Q_DECLARE_LOGGING_CATEGORY(lcPlayback)

// The one playback of the player, whoever drives it: the windows' buttons and keys,
// the desktop's media controls, the full-screen view. It owns the media device, the
// progress tick (Timer1) and what plays (PlayerState), reads entries and paths from the
// library, and tells what changed; it has no widgets of its own.
class PlaybackSession : public QObject {
    Q_OBJECT
public:
    explicit PlaybackSession(Library &library, QObject *parent = nullptr);
    ~PlaybackSession() override;

    // How a medium came to play: as a playlist entry (with its song's details) or as a
    // file opened by name.
    enum class Start { Entry, File };
    Q_ENUM(Start)
    enum class Level { Overall, Left, Right };
    Q_ENUM(Level)

    // What plays: the playlist entry, the file, and a ".dat" file's pending rename.
    const PlayerState &playerState() const { return player; }
    // The progress tick runs: playback goes on (the pause and the end of the playlist
    // stop it).
    bool isTracking() const { return Timer1.isActive(); }
    MediaDevice::Mode mode() const { return MediaPlayer1.mode(); }
    bool isOpen() const { return MediaPlayer1.isOpen(); }
    // Nothing plays: no medium is open, or it was stopped.
    bool nothingPlays() const;
    // The file as the user knows it, and its library record (0 for a file opened on its
    // own); empty and 0 with nothing open.
    QString playingFile() const;
    qint64 playingRecord() const;
    // The library's record of the playlist entry that plays, read once as it started;
    // no record for a file opened by name, or, with `unavailable` saying why, when the
    // library could not answer (the song plays on without its details).
    struct PlayingSong {
        std::optional<SongRecord> record;
        QString unavailable;
        QString requestedBy; // who asked, when a name came with the request
    };
    const PlayingSong &playingSong() const { return m_playingSong; }
    // In the device's units; 0 with nothing open.
    int position() const;
    int length() const;
    // The ".dat" file that plays under a temporary ".mpeg" name, as {own name, name on
    // disk}; both empty when none does.
    PendingRename playingRename() const;
    // Where the video is watched.
    VideoStage &stage() { return m_stage; }

    // The playlist entry that would play after this song as the queue and the playlist
    // stand now (-1: none); nothing is taken off the queue.
    int comingEntry() const;
    // Entry `index` becomes current; false when its file is not there (nothing plays
    // then, the entry stays current).
    bool selectEntry(int index);
    // Plays the current entry from its start.
    void PlayCurrent();
    // "打开" without the dialog: `file` becomes the current file and plays.
    void playFile(const QString &file);
    // Files named on the command line or handed over by another copy: the first plays
    // as a file, the others that are library entries join the request queue (the rest
    // are named on stderr). Until the playlist is first built they wait for it.
    void openFiles(const QStringList &files);
    // The first playlist is there: the files that waited open now.
    void playlistReady();
    // Files that are library entries join the request queue, the others are named on
    // stderr; when nothing plays, the first request starts.
    void requestFiles(const QStringList &files);
    // 点歌: record joins the request queue, to be sung `key` semitones from its own key,
    // asked for by `by` (a name shown with it; may be empty); when nothing plays, it
    // starts at once.
    void request(qint64 record, int key = 0, const QString &by = QString());
    // 切歌: the song after, queue first; 重唱: the song again from its start.
    void skipSong();
    void restartSong();
    // The playlist wraps round at its end (循环).
    void setLoopsPlaylist(bool loops) { m_loops = loops; }
    // How the room starts a song whose accompaniment is known, and its loudness; from the
    // next song on.
    void setRoom(const RoomSettings &room) { m_room = room; }

    // Pause and resume in one, as the pause button has it.
    void pauseOrResume();
    void replay();
    void previous();
    void next();
    void stepForward();
    void stepBack();
    // Plays on from `units`, as a release on the progress bar does.
    void releaseAt(int units);
    // Jumps to `units`; a paused medium stays paused there.
    void seekTo(int units);
    // Moves the medium by `ms`, as seekTo() does.
    void jumpBy(int ms);
    // The medium held still for a screenshot plays on.
    void resume();
    // Stops a playing medium for a screenshot (a paused one already holds still); the
    // mode it was in.
    MediaDevice::Mode holdStill();
    // The end of the night: the device closes, a renamed ".dat" file gets its name back,
    // an unstored queue change gets a last chance.
    void end();

    // The progress tick: the position moves on, or at the end of the medium the next
    // song starts.
    void Timer1Timer();

    ChannelChoice channelChoice() const;
    // Puts `choice` in force; remembered for the song that plays (a choice made by
    // hand), or not (the song's own remembered choice coming back).
    void putChannelChoice(ChannelChoice choice);
    void rememberChannelChoice(ChannelChoice choice);
    // V: the other side from the one in force (原唱/伴唱), not remembered.
    void toggleVocalSide();
    // What the 原唱/伴唱 control switches on the open medium: its first two audio tracks
    // (a KTV file with the vocal on one track), the sides of its stereo track, or nothing.
    enum class Vocal { None, Tracks, Sides };
    Q_ENUM(Vocal)
    Vocal vocalKind() const;
    // 原唱/伴唱: the other track (remembered for the file), or the other side; nothing on
    // a file with neither.
    void toggleVocal();
    // Whether what is heard is the song's vocal or its accompaniment, where that is known.
    enum class Singing { Unknown, Original, Accompaniment };
    Q_ENUM(Singing)
    Singing singing() const;
    // The gain the open medium plays at to sound as loud as the others (dB).
    double loudnessGain() const { return m_loudnessGain; }
    // M: 静, or back to the choice before it.
    void toggleMute();

    // 升调/降调: the key in semitones from the song's own (0: 原调), at most KeyRange
    // either way; the tempo stays. Each song starts in its own key.
    static constexpr int KeyRange = 6;
    int key() const { return m_key; }
    void setKey(int semitones);

    // A volume level 0..255 is sent to the output: one channel, or both at once.
    void setLevel(Level which, int level);
    // The level the overall control shows before any change; nothing is sent.
    void adoptOverallLevel(int level) { m_overallLevel = level; }
    int overallLevel() const { return m_overallLevel; }
    // The volume word and level the last level change set.
    quint32 volumeWord() const { return VolumeWord; }
    qint32 sliderLevel() const { return SliderLevel; }

signals:
    // A medium started playing; its length is known. `record`: the library's record of
    // the entry, 0 for a file opened by name that is none.
    void started(PlaybackSession::Start how, qint64 record);
    // About to open `file`: the video area is wanted for a video file.
    void videoWanted(bool wanted);
    // Paused or resumed by pauseOrResume().
    void pauseToggled();
    // The tick moved the position on (in the device's units).
    void progressed(int position);
    // The playlist ended (or held no playable entry): nothing plays any more.
    void playlistEnded();
    // The progress tick started or stopped.
    void trackingChanged(bool tracking);
    // The device opened, closed, played, paused or stopped.
    void modeChanged(MediaDevice::Mode mode);
    // The position was set anew, not reached by playing on.
    void positionJumped();
    void channelChoiceChanged(ChannelChoice choice);
    void keyChanged(int key);
    // A medium opened (or closed): what its vocal control switches.
    void vocalKindChanged(PlaybackSession::Vocal kind);
    // 原唱 or 伴唱 is heard now (or which it is became known).
    void singingChanged(PlaybackSession::Singing singing);
    void overallLevelChanged(int level);
    // The request queue changed (a request, the advance taking one, a change elsewhere).
    void queueChanged();
    // An unattended advance passed over an entry that does not play.
    void notPlayable(const QString &message);
    // Requests of deleted songs were passed over.
    void requestsDropped();
    // The queue could not be stored; it is stored with its next change.
    void requestsUnstored(const QString &message);
    // A file plays whose loudness is not known yet: it is worth measuring next.
    void unmeasured(const QString &file);

private:
    void track(bool on);
    void PrepareCurrentFile();
    // FileName := CurrentFile, the video area shown or hidden for it, Open.
    void openCurrentFile();
    // The current file opened, tracked, shown where the video is watched and played.
    void startCurrentFile(Start how);
    void readPlayingSong(Start how);
    // The song playing as the library names it (in a root's form under a media root):
    // what is kept of a song is kept under that name, for every room alike.
    QString libraryFileName() const;
    // The current file as the user knows it (a playing ".dat" file by its own name).
    QString userFileName() const;
    // The channel choice remembered for the file put in force; whether there was one.
    bool applyRememberedChannel();
    // What the library knows of the opened file's sound, put in force before its first
    // sample: the rendition it starts in (a side remembered for it wins) and its loudness.
    void applyKnownSound(bool sideRemembered);
    void startIn(Rendition rendition);
    // The rendition heard now, and the loudness gain for it.
    Rendition playingRendition() const;
    void applyLoudness();
    double neighboursGain();
    // A medium that ended while the progress tick runs: the tick now.
    void actOnEnd();
    void advanceToNextEntry();
    void stopAtEndOfPlaylist();
    void takeRequests(const RequestQueue &queue);
    int playlistCount() const;
    PlaylistPaths playlistPaths() const;
    int playlistIndexOfPath(const QString &path) const;
    // The song playing counted once as sung, when it has been heard long enough.
    void countIfSung();

    Library &m_library;
    MediaDevice MediaPlayer1;
    QTimer Timer1; // progress and auto-advance
    PlayerState player;
    VideoStage m_stage;
    quint32 VolumeWord = 0;
    qint32 SliderLevel = 0;
    int m_overallLevel = 0;
    bool m_loops = false;
    bool m_playlistPending = true;
    QStringList m_pendingFiles;
    ChannelChoice m_choiceBeforeMute = ChannelChoice::Both;
    int m_key = 0;
    // The key the song about to start was requested in.
    int m_nextKey = 0;
    // Who asked for the song about to start, when a name came with the request.
    QString m_nextBy;
    RoomSettings m_room;
    KnownSound m_known;
    SungMeter m_sung;
    // The record playing when another room's change came, until the playlist follows it.
    std::optional<qint64> m_playingThroughChange;
    double m_loudnessGain = 0;
    PlayingSong m_playingSong;
};
