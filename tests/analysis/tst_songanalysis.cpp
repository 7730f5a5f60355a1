// A song's sound measured by decoding it: which rendition carries the vocal (a real voice
// over a chord, on one track or one side), how loud each rendition is, and files that
// cannot be read whole.
#include "analysis/SongAnalysis.h"
#include "core/AppError.h"
#include "engine/SoundDecoder.h"
#include "tests/support/ErrorOf.h"
#include "tests/support/MediaFixtures.h"
#include "tests/support/TestEnvironment.h"

#include <QFile>
#include <QTest>

using Accompaniment = SongSound::Accompaniment;
using VoiceAt = MediaFixtures::VoiceAt;

namespace {
const TestEnvironment env;
} // namespace

class TestSongAnalysis : public QObject {
    Q_OBJECT
    MediaFixtures m_media;
    const std::atomic<bool> m_notCanceled = false;

private slots:
    void theVocalIsFoundByEar_data()
    {
        QTest::addColumn<int>("where");
        QTest::addColumn<QString>("extension");
        QTest::addColumn<Accompaniment>("accompaniment");
        QTest::newRow("MKV, vocal on the first track") << int(VoiceAt::FirstTrack) << ".mkv" << Accompaniment::Second;
        QTest::newRow("MKV, vocal on the second track") << int(VoiceAt::SecondTrack) << ".mkv" << Accompaniment::First;
        QTest::newRow("MPEG-PS, vocal on the first track") << int(VoiceAt::FirstTrack) << ".mpg" << Accompaniment::Second;
        QTest::newRow("MPEG-PS, vocal on the second track") << int(VoiceAt::SecondTrack) << ".mpg" << Accompaniment::First;
        QTest::newRow("both tracks sung: unsure") << int(VoiceAt::BothTracks) << ".mkv" << Accompaniment::Unsure;
        QTest::newRow("stereo, vocal on the left") << int(VoiceAt::Left) << ".wav" << Accompaniment::Second;
        QTest::newRow("stereo, vocal on the right") << int(VoiceAt::Right) << ".wav" << Accompaniment::First;
        QTest::newRow("stereo, vocal on both sides") << int(VoiceAt::BothSides) << ".wav" << Accompaniment::NoVocal;
        QTest::newRow("stereo, no vocal") << int(VoiceAt::Nowhere) << ".wav" << Accompaniment::NoVocal;
    }
    void theVocalIsFoundByEar()
    {
        QFETCH(int, where);
        QFETCH(QString, extension);
        QFETCH(Accompaniment, accompaniment);
        const QString song = m_media.karaokeSongOf(VoiceAt(where), extension, 8);
        QVERIFY(!song.isEmpty());
        const SongSound sound = analyseSong(song, m_notCanceled);
        QVERIFY(sound.analysed);
        QCOMPARE(sound.accompaniment, accompaniment);
        QCOMPARE(sound.foundBy, SongSound::FoundBy::Ear);
        QCOMPARE(sound.size, QFileInfo(song).size());
        QVERIFY(sound.failure.isEmpty());
    }

    // Titles that tell win over the ear: here they name the vocal track's neighbour.
    void titlesThatTellAreBelieved()
    {
        const SongSound sound = analyseSong(m_media.titledTracksOf(3, "伴唱", "原唱"), m_notCanceled);
        QCOMPARE(sound.accompaniment, Accompaniment::First);
        QCOMPARE(sound.foundBy, SongSound::FoundBy::Titles);
    }

    // Each rendition as the room hears it: two songs 20 dB apart measure 20 LU apart,
    // a side alone (one speaker) 3 LU below both sides of the same sound.
    void eachRenditionIsMeasured()
    {
        const SongSound loud = analyseSong(m_media.karaokeSongOf(VoiceAt::Nowhere, ".wav", 6, 0), m_notCanceled);
        const SongSound soft = analyseSong(m_media.karaokeSongOf(VoiceAt::Nowhere, ".wav", 6, -20), m_notCanceled);
        const auto lufs = [](const SongSound &sound, Rendition r) { return sound.loudnessOf(r).lufs.value_or(-999); };
        QVERIFY2(qAbs(lufs(loud, Rendition::Whole) - lufs(soft, Rendition::Whole) - 20) < 0.3,
                 qPrintable(QString("%1 and %2 LUFS").arg(lufs(loud, Rendition::Whole)).arg(lufs(soft, Rendition::Whole))));
        QVERIFY(qAbs(lufs(loud, Rendition::Whole) - lufs(loud, Rendition::First) - 3.01) < 0.2);
        QVERIFY(qAbs(lufs(loud, Rendition::First) - lufs(loud, Rendition::Second)) < 0.2);
        // Three notes of a fifth of full scale each: the peak is where they meet.
        QVERIFY2(loud.loudnessOf(Rendition::Whole).truePeakDb < 0 && loud.loudnessOf(Rendition::Whole).truePeakDb > -8,
                 qPrintable(QString::number(loud.loudnessOf(Rendition::Whole).truePeakDb)));

        const SongSound tracks = analyseSong(m_media.karaokeSongOf(VoiceAt::FirstTrack, ".mkv", 6), m_notCanceled);
        QVERIFY(tracks.loudnessOf(Rendition::First).lufs && tracks.loudnessOf(Rendition::Second).lufs);
        // The sung track carries the voice on top of the same chord.
        QVERIFY(*tracks.loudnessOf(Rendition::First).lufs > *tracks.loudnessOf(Rendition::Second).lufs);
        QVERIFY(!tracks.loudnessOf(Rendition::Whole).lufs);
    }

    void filesThatCannotBeReadWholeSaySo_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("said");
        QTest::newRow("not a medium") << m_media.path(MediaFixtures::Garbage) << "无法分析";
        QTest::newRow("a picture without sound") << m_media.solidColourVideo(Qt::red) << "没有声音";
        QTest::newRow("gone") << m_media.path(MediaFixtures::Missing) << "无法分析";
    }
    void filesThatCannotBeReadWholeSaySo()
    {
        QFETCH(QString, file);
        QFETCH(QString, said);
        const QString error = errorOf([&] { analyseSong(file, m_notCanceled); });
        QVERIFY2(error.contains(said), qPrintable(error));
    }

    // A file cut off in the middle is measured as far as it goes.
    void aTruncatedFileIsMeasuredAsFarAsItGoes()
    {
        const QString whole = m_media.karaokeSongOf(VoiceAt::FirstTrack, ".mpg", 8);
        const QString cut = m_media.directory() + "/cut.mpg";
        QFile in(whole);
        QVERIFY(in.open(QIODevice::ReadOnly));
        QFile out(cut);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(in.read(in.size() / 2));
        out.close();
        const SongSound sound = analyseSong(cut, m_notCanceled);
        QVERIFY(sound.analysed);
        QCOMPARE(sound.accompaniment, Accompaniment::Second);
        QVERIFY(sound.loudnessOf(Rendition::First).lufs);
    }

    // Canceled in the middle (the room quits), the engine's output is still writing into
    // its pipe: the decode ends all the same, at once, every time.
    void aDecodeCanceledMidwayEnds()
    {
        const QString song = m_media.karaokeSongOf(VoiceAt::FirstTrack, ".mkv", 8);
        for (int i = 0; i < 10; ++i) {
            std::atomic<bool> canceled = false;
            qsizetype taken = 0;
            QVERIFY(!SoundDecoder::decode(song, i % 2, [&](const float *, qsizetype count) {
                taken += count;
                canceled = true;
            }, canceled));
            QVERIFY(taken > 0 && taken < 8 * SoundDecoder::SampleRate);
        }
    }

    void aCanceledAnalysisFindsNothing()
    {
        const std::atomic<bool> canceled = true;
        const SongSound sound = analyseSong(m_media.karaokeSongOf(VoiceAt::Left, ".wav", 8), canceled);
        QVERIFY(!sound.analysed);
    }
};

QTEST_GUILESS_MAIN(TestSongAnalysis)
#include "tst_songanalysis.moc"
