#include "session/PlaybackSession.h"

#include "core/AppError.h"
#include "core/PathRules.h"
#include "core/PlaylistAdvance.h"
#include "core/SoundRules.h"
#include "desktop/DatJournalFile.h"
#include "desktop/ErrorBox.h"
#include "desktop/Files.h"
#include "engine/AudioOutput.h"
#include "engine/DeviceGains.h"
#include "library/Library.h"

#include <QLoggingCategory>
#include <QTextStream>

#include <cmath>

// What plays and what is skipped, for whoever looks after an unattended player
// (QT_LOGGING_RULES="vanto.playback.info=true").
Q_LOGGING_CATEGORY(lcPlayback, "vanto.playback", QtWarningMsg)

PlaybackSession::PlaybackSession(Library &library, QObject *parent)
    : QObject(parent), m_library(library), m_stage(MediaPlayer1)
{
    // The device and the tick are found by their names.
    MediaPlayer1.setParent(this);
    MediaPlayer1.setObjectName(QStringLiteral("MediaPlayer1"));
    Timer1.setParent(this);
    Timer1.setObjectName(QStringLiteral("Timer1"));
    Timer1.setInterval(1000);
    connect(&Timer1, &QTimer::timeout, this, [this] { guarded([this] { Timer1Timer(); }); });

    // The session owns the device: it hands it the output's volume and channels.
    followOutputGains(MediaPlayer1);
    // The end of a medium is acted on as the engine reports it, by the tick's own
    // logic, not up to a second later at the next tick; queued, so the device is not
    // re-entered from its own report.
    connect(&MediaPlayer1, &MediaDevice::modeChanged, this, [this](MediaDevice::Mode mode) {
        if (mode == MediaDevice::Mode::Stopped)
            QMetaObject::invokeMethod(this, [this] { guarded([this] { actOnEnd(); }); }, Qt::QueuedConnection);
    });
    connect(&MediaPlayer1, &MediaDevice::modeChanged, this, &PlaybackSession::modeChanged);
    connect(&MediaPlayer1, &MediaDevice::positionJumped, this, &PlaybackSession::positionJumped);
    static_assert(SungMeter::UnitsPerSecond == MediaDevice::UnitsPerSecond);
    connect(&MediaPlayer1, &MediaDevice::positionJumped, this, [this] { m_sung.jumped(MediaPlayer1.position()); });
    connect(&library, &Library::requestsChanged, this, &PlaybackSession::queueChanged);
    // The playing entry stays on its song, wherever another room's change puts it.
    connect(&library, &Library::changedElsewhere, this, [this] {
        if (!m_playingThroughChange)
            m_playingThroughChange = m_library.playlistRecord(player.PlayIndex);
    });
    connect(&library, &Library::playlistFollowed, this, [this] {
        const std::optional<qint64> playing = std::exchange(m_playingThroughChange, std::nullopt);
        if (const int index = playing ? m_library.playlistIndexOf(*playing) : -1; index >= 0)
            player.PlayIndex = index;
    });
    // No rename is pending at start.
    player.DatOldName.clear();
    player.DatNewName.clear();
}

PlaybackSession::~PlaybackSession()
{
    // Also when the program ends without closing the windows first: a renamed ".dat"
    // file must get its name back.
    guarded([this] { end(); });
}

void PlaybackSession::track(bool on)
{
    if (on == Timer1.isActive())
        return;
    on ? Timer1.start() : Timer1.stop();
    emit trackingChanged(on);
}

bool PlaybackSession::nothingPlays() const
{
    return !MediaPlayer1.isOpen() || MediaPlayer1.mode() == MediaDevice::Mode::Stopped;
}

QString PlaybackSession::libraryFileName() const
{
    const QString file = userFileName();
    if (player.PlayIndex >= 0 && player.PlayIndex < playlistCount() && m_library.localPath(player.PlayIndex) == file)
        return m_library.playlistPath(player.PlayIndex);
    return m_library.libraryForm(file);
}

QString PlaybackSession::userFileName() const
{
    // A ".dat" file plays under its temporary ".mpeg" name, which the user never had.
    const bool renamed = !player.DatNewName.isEmpty() && player.CurrentFile == player.DatNewName;
    return renamed ? player.DatOldName : player.CurrentFile;
}

QString PlaybackSession::playingFile() const
{
    return MediaPlayer1.isOpen() ? userFileName() : QString();
}

qint64 PlaybackSession::playingRecord() const
{
    // A file opened by name leaves PlayIndex at the entry played before it.
    const bool entryPlays = MediaPlayer1.isOpen() && player.PlayIndex >= 0 && player.PlayIndex < playlistCount()
                            && m_library.localPath(player.PlayIndex) == userFileName();
    return entryPlays ? m_library.playlistRecord(player.PlayIndex) : 0;
}

int PlaybackSession::position() const
{
    return MediaPlayer1.isOpen() ? MediaPlayer1.position() : 0;
}

int PlaybackSession::length() const
{
    return MediaPlayer1.isOpen() ? MediaPlayer1.length() : 0;
}

PendingRename PlaybackSession::playingRename() const
{
    if (player.DatOldName.isEmpty() || player.DatNewName.isEmpty())
        return {};
    return {player.DatOldName, player.DatNewName};
}

void PlaybackSession::PrepareCurrentFile()
{
    // The next song starts in its own key (or the one it was requested in), from its
    // first sample.
    setKey(m_nextKey);
    m_nextKey = 0;
    // The picture stays until the next medium's takes its place.
    MediaPlayer1.close(MediaDevice::Picture::KeepUntilNextOpen);
    applyDatRule(player, Files::renameNoReplace, Files::exists, DatJournalFile::ofThisProgram());
}

void PlaybackSession::openCurrentFile()
{
    MediaPlayer1.setFileName(player.CurrentFile, userFileName());
    const bool video = PathRules::isVideoFile(player.CurrentFile);
    emit videoWanted(video);
    const bool sideRemembered = applyRememberedChannel();
    MediaPlayer1.open();
    // Lyrics beside a song of sound alone come with a picture to be shown on.
    if (!video && MediaPlayer1.hasVideo())
        emit videoWanted(true);
    applyKnownSound(sideRemembered);
}

void PlaybackSession::applyKnownSound(bool sideRemembered)
{
    m_known.read(m_library, libraryFileName(),
                 vocalKind() == Vocal::Tracks ? MediaPlayer1.audioTrackTitles() : QStringList());
    // A side the operator chose for the file (the channel memory) wins.
    if (const std::optional<Rendition> start = m_known.start(m_room);
        start && !(vocalKind() == Vocal::Sides && sideRemembered))
        startIn(*start);
    applyLoudness();
    emit singingChanged(singing());
}

PlaybackSession::Singing PlaybackSession::singing() const
{
    if (!MediaPlayer1.isOpen() || vocalKind() == Vocal::None)
        return Singing::Unknown;
    const std::optional<bool> accompaniment = m_known.isAccompaniment(playingRendition());
    if (!accompaniment)
        return Singing::Unknown;
    return *accompaniment ? Singing::Accompaniment : Singing::Original;
}

void PlaybackSession::startIn(Rendition rendition)
{
    switch (vocalKind()) {
    case Vocal::Tracks:
        if (rendition != Rendition::Whole)
            MediaPlayer1.setAudioTrack(rendition == Rendition::First ? 0 : 1);
        break;
    case Vocal::Sides:
        putChannelChoice(rendition == Rendition::First    ? ChannelChoice::Left
                         : rendition == Rendition::Second ? ChannelChoice::Right
                                                          : ChannelChoice::Both);
        break;
    case Vocal::None:
        break;
    }
}

Rendition PlaybackSession::playingRendition() const
{
    switch (vocalKind()) {
    case Vocal::Tracks:
        return MediaPlayer1.audioTrack() == 1 ? Rendition::Second : Rendition::First;
    case Vocal::Sides:
        if (const ChannelChoice choice = channelChoice(); choice == ChannelChoice::Left)
            return Rendition::First;
        else if (choice == ChannelChoice::Right)
            return Rendition::Second;
        break;
    case Vocal::None:
        break;
    }
    return Rendition::Whole;
}

void PlaybackSession::applyLoudness()
{
    if (!MediaPlayer1.isOpen())
        return;
    const std::optional<double> measured = m_known.gainDb(playingRendition(), m_room);
    m_loudnessGain = measured ? *measured : neighboursGain();
    MediaPlayer1.setLoudnessGain(m_loudnessGain);
    if (m_room.equalLoudness && !m_known.analysed())
        emit unmeasured(libraryFileName());
}

double PlaybackSession::neighboursGain()
{
    constexpr int Reach = 5;
    QList<double> gains;
    try {
        for (const SongSound &sound : m_library.soundsAround(player.PlayIndex, Reach))
            if (sound.analysed)
                gains << typicalGainDb(sound, m_room.startInAccompaniment, m_room.loudnessTargetLufs);
    } catch (const AppError &error) {
        qCWarning(lcPlayback).noquote() << error.message();
    }
    return medianGainDb(gains);
}

bool PlaybackSession::selectEntry(int index)
{
    player.PlayIndex = index;
    player.CurrentFile = m_library.localPath(index);
    return m_library.fileReachable(player.CurrentFile);
}

void PlaybackSession::PlayCurrent()
{
    startCurrentFile(Start::Entry);
    qCInfo(lcPlayback).noquote() << QStringLiteral("playing: %1").arg(userFileName());
}

void PlaybackSession::playFile(const QString &file)
{
    player.CurrentFile = file;
    startCurrentFile(Start::File);
}

void PlaybackSession::startCurrentFile(Start how)
{
    PrepareCurrentFile();
    openCurrentFile();
    track(true);
    m_stage.attach();
    MediaPlayer1.play();
    m_sung.start(MediaPlayer1.position());
    readPlayingSong(how);
    emit started(how, playingRecord());
    emit vocalKindChanged(vocalKind());
}

void PlaybackSession::readPlayingSong(Start how)
{
    m_playingSong = {};
    m_playingSong.requestedBy = std::exchange(m_nextBy, QString());
    if (how != Start::Entry)
        return;
    try {
        m_playingSong.record = m_library.storedEntry(player.PlayIndex);
    } catch (const AppError &error) {
        m_playingSong.unavailable = error.message();
    }
}

void PlaybackSession::openFiles(const QStringList &files)
{
    if (m_playlistPending) {
        // Before the playlist is built the queue cannot find its records.
        m_pendingFiles += files;
        return;
    }
    if (files.isEmpty())
        return;
    try {
        playFile(files.first());
    } catch (const AppError &) {
        // The others are requested all the same (and the first of them starts).
        requestFiles(files.mid(1));
        throw;
    }
    requestFiles(files.mid(1));
}

void PlaybackSession::playlistReady()
{
    m_playlistPending = false;
    openFiles(std::exchange(m_pendingFiles, {}));
}

void PlaybackSession::requestFiles(const QStringList &files)
{
    QTextStream err(stderr);
    QList<qint64> records;
    for (const QString &file : files) {
        if (const qint64 record = m_library.playlistRecord(playlistIndexOfPath(file)))
            records << record;
        else
            err << QStringLiteral("vanto: 不在歌曲库中，没有加入已点：%1\n").arg(file);
    }
    if (records.isEmpty())
        return;
    m_library.changeRequests([&records](RequestQueue &queue) { queue.request(records); });
    if (nothingPlays())
        advanceToNextEntry();
}

void PlaybackSession::request(qint64 record, int key, const QString &by)
{
    if (record == 0)
        return;
    key = qBound(-KeyRange, key, KeyRange);
    m_library.changeRequests([&](RequestQueue &queue) { queue.request(record, key, by); });
    qCInfo(lcPlayback).noquote()
        << QStringLiteral("requested: %1").arg(m_library.playlistPath(m_library.playlistIndexOf(record)));
    if (nothingPlays())
        advanceToNextEntry();
}

void PlaybackSession::skipSong()
{
    if (MediaPlayer1.isOpen() || !m_library.requests().isEmpty())
        advanceToNextEntry();
}

void PlaybackSession::restartSong()
{
    if (MediaPlayer1.isOpen())
        replay();
}

void PlaybackSession::pauseOrResume()
{
    MediaPlayer1.pause();
    track(!Timer1.isActive());
    emit pauseToggled();
}

void PlaybackSession::replay()
{
    track(true);
    MediaPlayer1.rewind();
    MediaPlayer1.play();
}

void PlaybackSession::previous()
{
    MediaPlayer1.previous();
}

void PlaybackSession::next()
{
    MediaPlayer1.next();
}

void PlaybackSession::stepForward()
{
    MediaPlayer1.step();
    MediaPlayer1.play();
}

void PlaybackSession::stepBack()
{
    MediaPlayer1.back();
    MediaPlayer1.play();
}

void PlaybackSession::releaseAt(int units)
{
    MediaPlayer1.setPosition(units);
    if (MediaPlayer1.position() < MediaPlayer1.length())
        MediaPlayer1.play();
}

void PlaybackSession::seekTo(int units)
{
    // A paused song stays paused where it is put: playing it for the moment between a
    // release's play and a pause would move it on by however long that moment lasts.
    if (MediaPlayer1.mode() == MediaDevice::Mode::Paused)
        MediaPlayer1.setPositionPaused(units);
    else
        releaseAt(units);
}

void PlaybackSession::jumpBy(int ms)
{
    if (!MediaPlayer1.isOpen())
        return;
    seekTo(MediaPlayer1.position() + ms * MediaDevice::UnitsPerSecond / 1000);
}

void PlaybackSession::resume()
{
    MediaPlayer1.play();
}

MediaDevice::Mode PlaybackSession::holdStill()
{
    const MediaDevice::Mode before = MediaPlayer1.mode();
    // A paused medium already holds still (and must stay paused afterwards).
    if (before != MediaDevice::Mode::Paused)
        MediaPlayer1.stop();
    return before;
}

void PlaybackSession::end()
{
    MediaPlayer1.close();
    restoreDatName(player, Files::renameNoReplace, Files::exists, DatJournalFile::ofThisProgram());
    // A queue change that could not be stored gets a last chance.
    m_library.storeRequests();
}

void PlaybackSession::Timer1Timer()
{
    // Nothing open (a replay or an open that failed): stop tracking quietly.
    if (!MediaPlayer1.isOpen()) {
        track(false);
        return;
    }
    countIfSung();
    if (MediaPlayer1.position() < MediaPlayer1.length()) {
        emit progressed(MediaPlayer1.position());
        return;
    }
    advanceToNextEntry();
}

void PlaybackSession::countIfSung()
{
    if (!m_sung.reached(MediaPlayer1.position(), MediaPlayer1.length()))
        return;
    try {
        m_library.countSung(libraryFileName());
    } catch (const AppError &error) {
        // The song was sung all the same; only the ranking misses it.
        qCWarning(lcPlayback).noquote() << error.message();
    }
}

void PlaybackSession::actOnEnd()
{
    if (Timer1.isActive() && MediaPlayer1.isOpen() && MediaPlayer1.position() >= MediaPlayer1.length())
        Timer1Timer();
}

int PlaybackSession::playlistCount() const
{
    return m_library.playlistNames()->rowCount();
}

PlaylistPaths PlaybackSession::playlistPaths() const
{
    return {playlistCount(), [this](qint32 index) { return m_library.localPath(index); }};
}

int PlaybackSession::playlistIndexOfPath(const QString &path) const
{
    // A file of this room, as the library may name it under a root.
    int index = m_library.playlistIndexOfPath(m_library.libraryForm(path));
    if (index < 0)
        index = m_library.playlistIndexOfPath(path);
    return index < playlistCount() ? index : -1;
}

int PlaybackSession::comingEntry() const
{
    RequestQueue queue = m_library.requests();
    const SongAfter after = songAfter(queue, [this](qint64 record) { return m_library.playlistIndexOf(record); },
                                      player.PlayIndex, player.CurrentFile, playlistPaths(), m_loops);
    return after.step.start ? after.step.playIndex : -1;
}

void PlaybackSession::advanceToNextEntry()
{
    const PlaylistPaths paths = playlistPaths();
    int dropped = 0;
    // Said once that requests of deleted songs were passed over.
    const auto sayDropped = [&] {
        if (dropped > 0)
            emit requestsDropped();
    };
    for (qsizetype failed = 0;;) {
        RequestQueue queue = m_library.requests();
        const SongAfter after =
            songAfter(queue, [this](qint64 record) { return m_library.playlistIndexOf(record); },
                      player.PlayIndex, player.CurrentFile, paths, m_loops);
        if (after.requested || after.dropped > 0)
            takeRequests(queue);
        dropped += after.dropped;
        player.PlayIndex = after.step.playIndex;
        player.CurrentFile = after.step.currentFile;
        m_nextKey = after.key;
        m_nextBy = after.by;
        // The end of the list, or a whole pass without a playable entry.
        if (!after.step.start || failed >= paths.count) {
            stopAtEndOfPlaylist();
            return sayDropped();
        }
        try {
            PlayCurrent();
            return sayDropped();
        } catch (const AppError &error) {
            // Nobody may be at the screen: note why this entry does not play, without
            // waiting for a click, and go on with the one after it.
            qCInfo(lcPlayback).noquote()
                << QStringLiteral("not playable: %1: %2").arg(userFileName(), error.message());
            emit notPlayable(error.message());
            // Requests are each tried once; the pass through the playlist counts apart.
            if (!after.requested)
                ++failed;
        }
    }
}

void PlaybackSession::stopAtEndOfPlaylist()
{
    track(false);
    MediaPlayer1.close();
    emit playlistEnded();
    emit vocalKindChanged(Vocal::None);
}

void PlaybackSession::takeRequests(const RequestQueue &queue)
{
    try {
        m_library.changeRequests([&queue](RequestQueue &stored) { stored = queue; });
    } catch (const AppError &error) {
        qCWarning(lcPlayback).noquote() << error.message();
        emit requestsUnstored(error.message());
    }
}

ChannelChoice PlaybackSession::channelChoice() const
{
    return channelChoiceOf(AudioOutput::channels());
}

void PlaybackSession::putChannelChoice(ChannelChoice choice)
{
    AudioOutput::setChannelChoice(choice);
    emit channelChoiceChanged(choice);
    // Each side of a file is as loud as it is.
    if (vocalKind() == Vocal::Sides)
        applyLoudness();
    emit singingChanged(singing());
}

void PlaybackSession::rememberChannelChoice(ChannelChoice choice)
{
    if (MediaPlayer1.isOpen())
        m_library.rememberChannel(libraryFileName(), choice);
}

bool PlaybackSession::applyRememberedChannel()
{
    std::optional<ChannelChoice> remembered;
    try {
        remembered = m_library.rememberedChannel(libraryFileName());
    } catch (const AppError &error) {
        // The song plays with the choice in force.
        qCWarning(lcPlayback).noquote() << error.message();
    }
    if (remembered)
        putChannelChoice(*remembered);
    return remembered.has_value();
}

void PlaybackSession::toggleVocalSide()
{
    const ChannelChoice now = channelChoice();
    ChannelChoice other = ChannelChoice::Left;
    if (now == ChannelChoice::Left) {
        other = ChannelChoice::Right;
    } else if (now == ChannelChoice::Both || now == ChannelChoice::None) {
        // From both or none: to the song's remembered side, else the left one.
        const std::optional<ChannelChoice> remembered =
            MediaPlayer1.isOpen() ? m_library.rememberedChannel(libraryFileName()) : std::nullopt;
        other = remembered == ChannelChoice::Right ? ChannelChoice::Right : ChannelChoice::Left;
    }
    putChannelChoice(other);
}

PlaybackSession::Vocal PlaybackSession::vocalKind() const
{
    if (MediaPlayer1.audioTrackCount() >= 2)
        return Vocal::Tracks;
    if (MediaPlayer1.audioTrackCount() == 1 && MediaPlayer1.firstAudioTrackChannels() >= 2)
        return Vocal::Sides;
    return Vocal::None;
}

void PlaybackSession::toggleVocal()
{
    switch (vocalKind()) {
    case Vocal::Tracks: {
        MediaPlayer1.setAudioTrack(MediaPlayer1.audioTrack() == 0 ? 1 : 0);
        m_known.choose(m_library, libraryFileName(), playingRendition());
        applyLoudness();
        emit singingChanged(singing());
        break;
    }
    case Vocal::Sides:
        toggleVocalSide();
        break;
    case Vocal::None:
        break;
    }
}

void PlaybackSession::toggleMute()
{
    ChannelChoice choice = ChannelChoice::None;
    if (const ChannelChoice now = channelChoice(); now != ChannelChoice::None)
        m_choiceBeforeMute = now;
    else
        choice = m_choiceBeforeMute;
    putChannelChoice(choice);
    rememberChannelChoice(choice);
}

void PlaybackSession::setKey(int semitones)
{
    const int key = qBound(-KeyRange, semitones, KeyRange);
    if (key == m_key)
        return;
    m_key = key;
    MediaPlayer1.setPitch(std::pow(2.0, key / 12.0));
    emit keyChanged(key);
}

void PlaybackSession::setLevel(Level which, int level)
{
    SliderLevel = level;
    switch (which) {
    case Level::Left:
        AudioOutput::setLeftLevel(level);
        break;
    case Level::Right:
        AudioOutput::setRightLevel(level);
        break;
    case Level::Overall:
        AudioOutput::setBothLevels(level);
        break;
    }
    VolumeWord = AudioOutput::volumeWord();
    if (which == Level::Overall && level != m_overallLevel) {
        m_overallLevel = level;
        emit overallLevelChanged(level);
    }
}
