// The playback session on its own, with no window at all: what the windows, the
// desktop's media controls and later the room's other screens drive. Real media through
// the engine's PCM output, a real library file.
#include "analysis/SongAnalysis.h"
#include "core/LoudnessMeter.h"
#include "core/VoiceBand.h"
#include "engine/AudioOutput.h"
#include "library/Library.h"
#include "session/PlaybackSession.h"
#include "tests/support/MediaFixtures.h"
#include "engine/MediaDevice.h"
#include "tests/support/PcmRecording.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/TestSupport.h"
#include "tests/support/Waits.h"

#include <QApplication>
#include <QFile>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <cmath>
#include <memory>

class TestPlaybackSession : public QObject {
    Q_OBJECT
    TestEnvironment m_env;
    MediaFixtures m_media;
    QTemporaryDir m_songs;
    QString m_output;
    QStringList m_paths;
    std::unique_ptr<Library> m_library;
    std::unique_ptr<PlaybackSession> m_session;

    PlaybackSession &session() { return *m_session; }

    // The entries that started, in order, until the playlist ended.
    QList<int> playUntilTheEnd()
    {
        QList<int> started;
        connect(m_session.get(), &PlaybackSession::started, this,
                [&] { started << session().playerState().PlayIndex; });
        QSignalSpy ended(m_session.get(), &PlaybackSession::playlistEnded);
        if (!ended.wait(Waits::eventMs))
            qWarning() << "the playlist did not end";
        disconnect(m_session.get(), &PlaybackSession::started, this, nullptr);
        return started;
    }

public:
    static void initMain() { qputenv("QT_QPA_PLATFORM", "offscreen"); }

private slots:
    void initTestCase()
    {
        QVERIFY(QGuiApplication::platformName() == QLatin1String("offscreen"));
        m_output = m_songs.filePath("out.wav");
        // The engine writes what it plays to a file, faster than it would sound.
        m_env.writeMpvConfig({"ao=pcm", "ao-pcm-file=" + m_output, "audio-format=s16"});
        m_library = std::make_unique<Library>();
        for (const char *name : {"甜蜜蜜.wav", "吻别.wav", "长城长.wav", "K歌之王.wav"}) {
            const QString path = m_songs.filePath(QString::fromUtf8(name));
            QVERIFY(QFile::copy(m_media.path(MediaFixtures::Wav), path));
            m_paths << path;
            storeSong(*m_library, path);
        }
        m_library->LoadPlaylist();
        QCOMPARE(m_library->playlistRows().records().size(), m_paths.size());
    }

    void init()
    {
        AudioOutput::setVolumeWord(0xFFFFFFFFu);
        AudioOutput::setChannels(ChannelSwitch{});
        m_library->changeRequests([](RequestQueue &queue) { queue.clear(); });
        m_session = std::make_unique<PlaybackSession>(*m_library);
        m_session->playlistReady();
    }

    void cleanup() { m_session.reset(); }

    void anEntryPlaysAndTheNextFollowsAtItsEnd()
    {
        QSignalSpy started(m_session.get(), &PlaybackSession::started);
        QVERIFY(session().selectEntry(2));
        session().PlayCurrent();
        QCOMPARE(started.size(), 1);
        QCOMPARE(started.first().first().value<PlaybackSession::Start>(), PlaybackSession::Start::Entry);
        QCOMPARE(started.first().at(1).toLongLong(), m_library->playlistRecord(2));
        QCOMPARE(session().playingFile(), m_paths[2]);
        QCOMPARE(session().playingRecord(), m_library->playlistRecord(2));
        QVERIFY(session().isTracking());
        // No tick is needed: the end of the medium moves the session on by itself, and
        // after the last entry the playlist ends.
        QCOMPARE(playUntilTheEnd(), (QList<int>{3}));
        QVERIFY(!session().isTracking());
        QVERIFY(!session().isOpen());
        QCOMPARE(session().playingFile(), QString());
    }

    void requestsComeFirstThenTheTableGoesOn()
    {
        QVERIFY(session().selectEntry(0));
        session().PlayCurrent();
        session().request(m_library->playlistRecord(3));
        session().request(m_library->playlistRecord(1));
        // A request waits while a song plays.
        QCOMPARE(session().playerState().PlayIndex, 0);
        QCOMPARE(playUntilTheEnd(), (QList<int>{3, 1, 2, 3}));
        QCOMPARE(m_library->requests().records(), QList<qint64>());
    }

    void aRequestWhileNothingPlaysStartsAtOnce()
    {
        QVERIFY(session().nothingPlays());
        QSignalSpy queue(m_session.get(), &PlaybackSession::queueChanged);
        session().request(m_library->playlistRecord(1));
        QVERIFY(queue.size() >= 2); // requested, then taken by the advance
        QCOMPARE(session().playingFile(), m_paths[1]);
        QCOMPARE(m_library->requests().records(), QList<qint64>());
    }

    void filesWaitForTheFirstPlaylist()
    {
        m_session = std::make_unique<PlaybackSession>(*m_library);
        QSignalSpy started(m_session.get(), &PlaybackSession::started);
        session().openFiles({m_paths[0], m_paths[2]});
        QCOMPARE(started.size(), 0);
        session().playlistReady();
        // The first plays as a file, the second is requested for after it.
        QCOMPARE(started.size(), 1);
        QCOMPARE(started.first().first().value<PlaybackSession::Start>(), PlaybackSession::Start::File);
        QCOMPARE(session().playingFile(), m_paths[0]);
        QCOMPARE(m_library->requests().records(), QList<qint64>{m_library->playlistRecord(2)});
    }

    // The song's remembered side is in force before its first sample is heard.
    void theRememberedChannelHoldsFromTheFirstSample_data()
    {
        QTest::addColumn<ChannelChoice>("remembered");
        QTest::addColumn<bool>("leftHeard");
        QTest::addColumn<bool>("rightHeard");
        QTest::newRow("右") << ChannelChoice::Right << false << true;
        QTest::newRow("左") << ChannelChoice::Left << true << false;
        QTest::newRow("静") << ChannelChoice::None << false << false;
    }
    void theRememberedChannelHoldsFromTheFirstSample()
    {
        QFETCH(ChannelChoice, remembered);
        QFETCH(bool, leftHeard);
        QFETCH(bool, rightHeard);
        const int last = m_paths.size() - 1;
        m_library->rememberChannel(m_paths[last], remembered);
        QSignalSpy shown(m_session.get(), &PlaybackSession::channelChoiceChanged);
        QFile::remove(m_output);
        QVERIFY(session().selectEntry(last));
        session().PlayCurrent();
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown.first().first().value<ChannelChoice>(), remembered);
        QCOMPARE(session().channelChoice(), remembered);
        playUntilTheEnd();
        const PcmRecording out = PcmRecording::fromWavFile(m_output);
        QVERIFY2(out.seconds() > 1.5, qPrintable(QString::number(out.seconds())));
        // The first 20 ms, where a choice put in force late would be heard.
        const qint64 head = out.rate / 50;
        for (const auto &[channel, heard] : {std::pair{0, leftHeard}, std::pair{1, rightHeard}}) {
            const double rms = out.levelOfFrames(channel, 0, head).rms;
            QVERIFY2(heard ? rms > 0.5 : rms < 1e-4,
                     qPrintable(QString("channel %1: RMS %2 in the first 20 ms").arg(channel).arg(rms)));
        }
    }

    // 升调/降调 within ±6; the next song starts in its own key, from its first sample.
    void theKeyStaysInRangeAndEachSongStartsInItsOwn()
    {
        QSignalSpy shown(m_session.get(), &PlaybackSession::keyChanged);
        MediaDevice &device = *part<MediaDevice>(m_session.get(), "MediaPlayer1");
        QVERIFY(session().selectEntry(0));
        session().PlayCurrent();
        session().setKey(2);
        QCOMPARE(device.pitch(), std::pow(2.0, 2 / 12.0));
        session().setKey(9);
        QCOMPARE(session().key(), PlaybackSession::KeyRange);
        session().setKey(-20);
        QCOMPARE(session().key(), -PlaybackSession::KeyRange);
        QCOMPARE(shown.size(), 3);
        session().replay(); // 重唱 keeps the key
        QCOMPARE(session().key(), -PlaybackSession::KeyRange);
        session().skipSong();
        QCOMPARE(session().playerState().PlayIndex, 1);
        QCOMPARE(session().key(), 0);
        QCOMPARE(device.pitch(), 1.0);
        QCOMPARE(shown.last().first().toInt(), 0);
    }

    // A request may carry a key and who asked: its song starts in that key and says who
    // asked, the song after in its own key and without a name.
    void aRequestCarriesItsKeyAndWhoAsked()
    {
        MediaDevice &device = *part<MediaDevice>(m_session.get(), "MediaPlayer1");
        session().request(m_library->playlistRecord(1), 3, "小明");
        QCOMPARE(session().playerState().PlayIndex, 1);
        QCOMPARE(session().key(), 3);
        QCOMPARE(session().playingSong().requestedBy, "小明");
        QCOMPARE(device.pitch(), std::pow(2.0, 3 / 12.0));
        session().request(m_library->playlistRecord(0), -20);
        QCOMPARE(m_library->requests().requests().value(0).key, -PlaybackSession::KeyRange);
        session().skipSong();
        QCOMPARE(session().playerState().PlayIndex, 0);
        QCOMPARE(session().key(), -PlaybackSession::KeyRange);
        QCOMPARE(session().playingSong().requestedBy, QString());
        session().skipSong();
        QCOMPARE(session().playerState().PlayIndex, 1);
        QCOMPARE(session().key(), 0);
        QCOMPARE(device.pitch(), 1.0);
    }

    // 原唱/伴唱 switches a KTV file's tracks, a stereo file's sides, and nothing else.
    void theVocalControlSwitchesWhatTheFileHas_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<PlaybackSession::Vocal>("kind");
        QTest::newRow("two tracks") << m_media.twoTracksOf(3) << PlaybackSession::Vocal::Tracks;
        QTest::newRow("stereo") << m_media.path(MediaFixtures::Wav) << PlaybackSession::Vocal::Sides;
        QTest::newRow("mono") << m_media.path(MediaFixtures::MonoWav) << PlaybackSession::Vocal::None;
    }
    void theVocalControlSwitchesWhatTheFileHas()
    {
        QFETCH(QString, file);
        QFETCH(PlaybackSession::Vocal, kind);
        QSignalSpy told(m_session.get(), &PlaybackSession::vocalKindChanged);
        MediaDevice &device = *part<MediaDevice>(m_session.get(), "MediaPlayer1");
        session().playFile(file);
        QCOMPARE(session().vocalKind(), kind);
        QCOMPARE(told.size(), 1);
        QCOMPARE(told.first().first().value<PlaybackSession::Vocal>(), kind);
        session().toggleVocal();
        QCOMPARE(device.audioTrack(), kind == PlaybackSession::Vocal::Tracks ? 1 : 0);
        QCOMPARE(session().channelChoice(),
                 kind == PlaybackSession::Vocal::Sides ? ChannelChoice::Left : ChannelChoice::Both);
        session().toggleVocal();
        QCOMPARE(device.audioTrack(), 0);
        QCOMPARE(session().channelChoice(),
                 kind == PlaybackSession::Vocal::Sides ? ChannelChoice::Right : ChannelChoice::Both);
    }

    // What is known of a KTV file starts it from its first sample: the operator's last
    // choice, else the accompaniment (from its titles or the analysis), else, with a room
    // that starts in 原唱, the other track. A file of which nothing is known plays as it comes.
    void whatIsKnownStartsFromTheFirstSample_data()
    {
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");
        QTest::addColumn<QString>("found");  // the analysis's accompaniment, as stored
        QTest::addColumn<QString>("chosen"); // the operator's choice, as stored
        QTest::addColumn<bool>("startInAccompaniment");
        QTest::addColumn<int>("heardHz");
        QTest::addColumn<PlaybackSession::Singing>("singing");
        const int first = MediaFixtures::leftToneHz;
        const int second = MediaFixtures::rightToneHz;
        using S = PlaybackSession::Singing;
        QTest::newRow("titled 原唱, 伴唱") << "原唱" << "伴唱" << "" << "" << true << second << S::Accompaniment;
        QTest::newRow("titled 伴奏, 原唱") << "伴奏" << "原唱" << "" << "" << true << first << S::Accompaniment;
        QTest::newRow("nothing known") << "" << "" << "" << "" << true << first << S::Unknown;
        QTest::newRow("found by ear") << "" << "" << "second" << "" << true << second << S::Accompaniment;
        QTest::newRow("found by ear, a room that starts in 原唱")
            << "" << "" << "second" << "" << false << first << S::Original;
        QTest::newRow("titled, then chosen otherwise") << "原唱" << "伴唱" << "" << "first" << true << first << S::Original;
        QTest::newRow("unsure") << "" << "" << "unsure" << "" << true << first << S::Unknown;
    }
    void whatIsKnownStartsFromTheFirstSample()
    {
        QFETCH(QString, first);
        QFETCH(QString, second);
        QFETCH(QString, found);
        QFETCH(QString, chosen);
        QFETCH(bool, startInAccompaniment);
        QFETCH(int, heardHz);
        QFETCH(PlaybackSession::Singing, singing);
        // A file of the row's own: what other tests chose for theirs does not count.
        const QString file = m_songs.filePath(QString::number(qHash(QTest::currentDataTag())) + ".mkv");
        QVERIFY(QFile::copy(m_media.titledTracksOf(3, first, second), file));
        if (!found.isEmpty()) {
            SongSound sound;
            sound.analysed = true;
            sound.accompaniment = accompanimentOf(found);
            m_library->sounds().storeAnalysis(file, sound);
        }
        if (!chosen.isEmpty())
            m_library->sounds().storeChoice(file, *renditionOf(chosen));
        RoomSettings room;
        room.startInAccompaniment = startInAccompaniment;
        session().setRoom(room);
        QFile::remove(m_output);
        session().playFile(file);
        QCOMPARE(session().singing(), singing);
        // The advance is not under test: the next entry would write over the recording.
        part<QTimer>(m_session.get(), "Timer1")->stop();
        MediaDevice &device = *part<MediaDevice>(m_session.get(), "MediaPlayer1");
        QVERIFY(QTest::qWaitFor([&] { return device.mode() == MediaDevice::Mode::Stopped; }, Waits::eventMs));
        device.close();
        const PcmRecording out = PcmRecording::fromWavFile(m_output);
        QVERIFY2(out.seconds() > 2.5, qPrintable(QString::number(out.seconds())));
        for (const auto &[from, to] : {std::pair{0.0, 0.1}, std::pair{1.0, 2.5}}) {
            const double heard = out.level(0, from, to).frequency;
            QVERIFY2(qAbs(heard / heardHz - 1) < 0.05, // 440 and 1000 Hz apart, by a crossing counted short
                     qPrintable(QString("%1–%2 s: %3 Hz, expected %4").arg(from).arg(to).arg(heard).arg(heardHz)));
        }
    }

    // 原唱/伴唱 on a KTV file is kept for the file: a new session over a library opened
    // again starts it in the track chosen last.
    void theChoiceOnATwoTrackFileOutlivesARestart()
    {
        const QString file = m_songs.filePath("选过.mkv");
        QVERIFY(QFile::copy(m_media.twoTracksOf(3), file));
        session().playFile(file);
        session().toggleVocal();
        QCOMPARE(part<MediaDevice>(m_session.get(), "MediaPlayer1")->audioTrack(), 1);
        m_session.reset();
        Library reopened;
        PlaybackSession restarted(reopened);
        restarted.playlistReady();
        restarted.playFile(file);
        QCOMPARE(part<MediaDevice>(&restarted, "MediaPlayer1")->audioTrack(), 1);
        restarted.toggleVocal();
        m_session = std::make_unique<PlaybackSession>(*m_library);
        session().playFile(file);
        QCOMPARE(part<MediaDevice>(m_session.get(), "MediaPlayer1")->audioTrack(), 0);
    }

    // Two songs 20 dB apart, measured, come out of the speakers within 1 LU of each other
    // and of the room's loudness; a song not measured yet plays at its neighbours' gain.
    void everySongSoundsAsLoud()
    {
        const std::atomic<bool> notCanceled = false;
        const QString loud = m_media.karaokeSongOf(MediaFixtures::VoiceAt::Nowhere, ".wav", 4, 0);
        const QString soft = m_media.karaokeSongOf(MediaFixtures::VoiceAt::Nowhere, ".wav", 4, -20);
        for (const QString &song : {loud, soft})
            m_library->sounds().storeAnalysis(song, analyseSong(song, notCanceled));
        RoomSettings room;
        room.loudnessTargetLufs = -18;
        session().setRoom(room);
        QList<double> heard;
        for (const QString &song : {loud, soft}) {
            QFile::remove(m_output);
            session().playFile(song);
            part<QTimer>(m_session.get(), "Timer1")->stop();
            MediaDevice &device = *part<MediaDevice>(m_session.get(), "MediaPlayer1");
            QVERIFY(QTest::qWaitFor([&] { return device.mode() == MediaDevice::Mode::Stopped; }, Waits::eventMs));
            device.close();
            const PcmRecording out = PcmRecording::fromWavFile(m_output);
            QCOMPARE(out.channels, 2);
            LoudnessMeter meter(out.rate, {1.0, 1.0});
            meter.add(out.samples.constData(), out.frames());
            QVERIFY(meter.integratedLufs());
            heard << *meter.integratedLufs();
        }
        QVERIFY2(qAbs(heard[0] - heard[1]) < 1 && qAbs(heard[0] - room.loudnessTargetLufs) < 1,
                 qPrintable(QString("%1 and %2 LUFS, the room's %3").arg(heard[0]).arg(heard[1]).arg(room.loudnessTargetLufs)));
        QVERIFY(session().loudnessGain() > 10);
    }

    // A song whose vocal the analysis found on its first track starts in 伴唱, without the
    // voice; 原唱 brings the voice back: heard in the voice band of what comes out.
    void theVoiceComesAndGoesWithTheVocalControl()
    {
        const std::atomic<bool> notCanceled = false;
        const QString song = m_songs.filePath("原唱在前.mkv");
        QVERIFY(QFile::copy(m_media.karaokeSongOf(MediaFixtures::VoiceAt::FirstTrack, ".mkv", 8), song));
        m_library->sounds().storeAnalysis(song, analyseSong(song, notCanceled));
        // Each rendition at its own level: equal loudness would bring the two closer.
        RoomSettings room;
        room.equalLoudness = false;
        session().setRoom(room);
        QMap<PlaybackSession::Singing, double> voiceDb;
        for (const bool toggled : {false, true}) {
            QFile::remove(m_output);
            session().playFile(song);
            if (toggled)
                session().toggleVocal();
            const PlaybackSession::Singing heard = session().singing();
            part<QTimer>(m_session.get(), "Timer1")->stop();
            MediaDevice &device = *part<MediaDevice>(m_session.get(), "MediaPlayer1");
            QVERIFY(QTest::qWaitFor([&] { return device.mode() == MediaDevice::Mode::Stopped; }, Waits::eventMs));
            device.close();
            const PcmRecording out = PcmRecording::fromWavFile(m_output);
            QVERIFY(out.seconds() > 6);
            // The end: what the engine decoded ahead before the switch is long played.
            VoiceBandMeter voice(out.rate);
            const qint64 from = qint64(out.seconds() - 5) * out.rate;
            voice.add(out.samples.constData() + from * out.channels, out.frames() - from - out.rate / 2, out.channels);
            voiceDb[heard] = voice.levelDb();
        }
        QCOMPARE(voiceDb.keys(), (QList{PlaybackSession::Singing::Original, PlaybackSession::Singing::Accompaniment}));
        QVERIFY2(voiceDb[PlaybackSession::Singing::Original] - voiceDb[PlaybackSession::Singing::Accompaniment] > 3,
                 qPrintable(QString("voice band: 原唱 %1 dB, 伴唱 %2 dB")
                                .arg(voiceDb[PlaybackSession::Singing::Original])
                                .arg(voiceDb[PlaybackSession::Singing::Accompaniment])));
    }

    // A song not measured yet plays at the middle gain of the measured songs around it
    // in the playlist, and is asked to be measured next.
    void anUnmeasuredSongPlaysAtItsNeighboursGain()
    {
        const auto forget = qScopeGuard([&] {
            for (const QString &path : m_paths)
                m_library->sounds().storeAnalysis(path, SongSound());
        });
        RoomSettings room;
        room.loudnessTargetLufs = -18;
        session().setRoom(room);
        for (const auto &[entry, lufs] : {std::pair{0, -30.0}, std::pair{2, -26.0}, std::pair{3, -10.0}}) {
            SongSound measured;
            measured.analysed = true;
            measured.loudnessOf(Rendition::Whole) = {lufs, -20};
            m_library->sounds().storeAnalysis(m_paths[entry], measured);
        }
        QSignalSpy unmeasured(m_session.get(), &PlaybackSession::unmeasured);
        QVERIFY(session().selectEntry(1));
        session().PlayCurrent();
        // +12, +8 and -8 dB around it: the middle one.
        QCOMPARE(session().loudnessGain(), 8.0);
        QCOMPARE(unmeasured.size(), 1);
        QCOMPARE(unmeasured.first().first().toString(), m_paths[1]);
        session().skipSong();
        QCOMPARE(session().loudnessGain(), 8.0); // measured: its own
        QCOMPARE(unmeasured.size(), 1);
    }

    void levelsReachTheOutput()
    {
        QSignalSpy overall(m_session.get(), &PlaybackSession::overallLevelChanged);
        AudioOutput::setVolumeWord(0x12345678u);
        session().setLevel(PlaybackSession::Level::Left, 255);
        QCOMPARE(AudioOutput::volumeWord(), 0x1234FF00u);
        session().setLevel(PlaybackSession::Level::Right, 0);
        QCOMPARE(AudioOutput::volumeWord(), 0x0000FF00u);
        QCOMPARE(overall.size(), 0);
        session().setLevel(PlaybackSession::Level::Overall, 128);
        QCOMPARE(AudioOutput::volumeWord(), 0x80008000u);
        QCOMPARE(session().overallLevel(), 128);
        QCOMPARE(overall.size(), 1);
        QCOMPARE(session().sliderLevel(), 128);
    }
};

QTEST_MAIN(TestPlaybackSession)
#include "tst_playbacksession.moc"
