// The playback session on its own, with no window at all: what the windows, the
// desktop's media controls and later the room's other screens drive. Real media through
// the engine's PCM output, a real library file.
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

    // A KTV file whose titles name its accompaniment starts in 伴唱 from its first sample;
    // one whose titles say nothing plays as it comes.
    void aNamedAccompanimentStartsFromTheFirstSample_data()
    {
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");
        QTest::addColumn<int>("heardHz");
        QTest::newRow("原唱, 伴唱") << "原唱" << "伴唱" << MediaFixtures::rightToneHz;
        QTest::newRow("伴奏, 原唱") << "伴奏" << "原唱" << MediaFixtures::leftToneHz;
        QTest::newRow("untitled") << "" << "" << MediaFixtures::leftToneHz;
    }
    void aNamedAccompanimentStartsFromTheFirstSample()
    {
        QFETCH(QString, first);
        QFETCH(QString, second);
        QFETCH(int, heardHz);
        QFile::remove(m_output);
        session().playFile(m_media.titledTracksOf(3, first, second));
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
