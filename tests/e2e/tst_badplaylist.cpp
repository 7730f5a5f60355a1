// The real program looping over a playlist in which every other entry cannot be played:
// it must report each such entry once per pass, play every good one, touch no network,
// keep its memory bounded and keep running.
#include "tests/support/MediaFixtures.h"
#include "tests/support/PlayerProcess.h"

#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

#include <memory>

namespace {

constexpr qint64 memoryLimitKb = 400 * 1024;
constexpr int passesChecked = 2;

// One second of media, made with ffmpeg; empty when ffmpeg failed.
QString makeClip(const QString &file, const QStringList &arguments)
{
    QProcess ffmpeg;
    ffmpeg.setProcessChannelMode(QProcess::MergedChannels);
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 QStringList{"-nostdin", "-loglevel", "error", "-y"} + arguments + QStringList{file});
    if (!ffmpeg.waitForFinished(60000) || ffmpeg.exitCode() != 0) {
        qWarning().noquote() << "ffmpeg could not make" << file << ":" << ffmpeg.readAll();
        return {};
    }
    return file;
}

const QStringList pictureAndTone = {"-f", "lavfi", "-i", "testsrc=size=160x120:rate=30:duration=1",
                                    "-f", "lavfi", "-i", "sine=frequency=440:duration=1", "-ac", "2"};
const QStringList stereoTone = {"-f", "lavfi", "-i",
                                "aevalsrc=sin(440*2*PI*t)|sin(1000*2*PI*t):s=44100:d=1"};
const QStringList monoTone = {"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=44100:duration=1"};

// The good entries: every supported kind, some under Chinese names.
const QList<QPair<QString, QStringList>> goodClips = {
    {"clip.avi", pictureAndTone + QStringList{"-c:v", "mpeg4", "-c:a", "mp2"}},
    {"clip.mpeg", pictureAndTone + QStringList{"-c:v", "mpeg1video", "-c:a", "mp2", "-f", "mpeg"}},
    {"立体声.wav", stereoTone + QStringList{"-c:a", "pcm_s16le"}},
    {"clip.mp3", stereoTone + QStringList{"-c:a", "libmp3lame"}},
    {"mono.wav", monoTone + QStringList{"-c:a", "pcm_s16le"}},
    {"第二首.avi", pictureAndTone + QStringList{"-c:v", "mjpeg", "-c:a", "pcm_s16le"}},
    {"second.mpeg", pictureAndTone + QStringList{"-c:v", "mpeg1video", "-c:a", "mp2", "-f", "mpeg"}},
    {"歌.mp3", monoTone + QStringList{"-c:a", "libmp3lame"}},
};

} // namespace

class TestBadPlaylist : public QObject {
    Q_OBJECT
    QTemporaryDir m_media;
    MediaFixtures m_fixtures;
    QTcpServer m_listener;
    int m_connections = 0;
    QStringList m_good; // in playlist order, each followed by a bad entry
    QList<QPair<QString, QString>> m_bad; // kind, path
    std::unique_ptr<PlayerProcess> m_player;
    // The playback log of each full pass, from one start of the first entry to the next.
    QList<QStringList> m_passes;
    qint64 m_peakKb = -1;

    QString mediaPath(const QString &name) const { return m_media.filePath(name); }

    QString writeFile(const QString &name, const QByteArray &contents) const
    {
        QFile file(mediaPath(name));
        if (!file.open(QIODevice::WriteOnly))
            return {};
        file.write(contents);
        return file.fileName();
    }

    // Half of an MP4 whose index comes last, as a broken download leaves it.
    QString truncatedClip() const
    {
        const QString whole = makeClip(mediaPath("whole.mp4"),
                                       pictureAndTone + QStringList{"-c:v", "mpeg4", "-c:a", "aac"});
        QFile file(whole);
        if (whole.isEmpty() || !file.open(QIODevice::ReadOnly))
            return {};
        return writeFile("truncated.mp4", file.read(file.size() / 2));
    }

    QString fifo() const
    {
        const QString path = mediaPath("pipe.wav");
        return mkfifo(QFile::encodeName(path).constData(), 0600) == 0 ? path : QString();
    }

    QString folder() const
    {
        return QDir(m_media.path()).mkdir("专辑.avi") ? mediaPath("专辑.avi") : QString();
    }

    // A playlist whose one line is a stream on this test's own listener.
    QString playlistInAnMp3() const
    {
        return writeFile("playlist.mp3", QStringLiteral("#EXTM3U\nhttp://127.0.0.1:%1/song.mp3\n")
                                             .arg(m_listener.serverPort())
                                             .toUtf8());
    }

    QString hugePicture() const
    {
        return makeClip(mediaPath("huge.avi"),
                        {"-f", "lavfi", "-i", "color=c=0x3060c0:size=10000x10000:rate=1:duration=1",
                         "-frames:v", "1", "-c:v", "mjpeg", "-pix_fmt", "yuvj420p"});
    }

    QString passesSeen() const
    {
        return QStringLiteral("%1 full passes instead of %2 (the program's output is above)")
            .arg(m_passes.size())
            .arg(passesChecked);
    }

    // How often an entry started playing and was reported in one pass, e.g.
    // "started 1, reported 0".
    QString outcome(int pass, const QString &path) const
    {
        const QStringList &log = m_passes[pass];
        const QString reported = QStringLiteral("not playable: ") + path + QStringLiteral(": ");
        const auto reports = std::count_if(log.begin(), log.end(), [&](const QString &line) {
            return line.startsWith(reported);
        });
        return QStringLiteral("started %1, reported %2")
            .arg(log.count(QStringLiteral("playing: ") + path))
            .arg(reports);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_listener.listen(QHostAddress::LocalHost));
        connect(&m_listener, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = m_listener.nextPendingConnection()) {
                ++m_connections;
                socket->abort();
                socket->deleteLater();
            }
        });

        QStringList clips;
        for (const auto &[name, arguments] : goodClips) {
            clips.append(makeClip(mediaPath(name), arguments));
            QVERIFY(!clips.last().isEmpty());
        }
        m_bad = {
            {"zero-byte file", writeFile("empty.mp3", {})},
            {"random bytes", m_fixtures.path(MediaFixtures::Garbage)},
            {"truncated media file", truncatedClip()},
            {"folder", folder()},
            {"M3U playlist named .mp3", playlistInAnMp3()},
            {"FIFO", fifo()},
            {"10000x10000 picture", hugePicture()},
            {"missing file", m_fixtures.path(MediaFixtures::Missing)},
        };
        QStringList playlist;
        for (qsizetype i = 0; i < m_bad.size(); ++i) {
            QVERIFY2(!m_bad[i].second.isEmpty(), qPrintable(m_bad[i].first));
            m_good.append(clips[i % clips.size()]);
            playlist << m_good.last() << m_bad[i].second;
        }

        m_player = std::make_unique<PlayerProcess>(playlist);
        QVERIFY(m_player->start());
        QVERIFY2(m_player->playEntry(0), qPrintable(m_player->stderrLines().join('\n')));

        // The loop box is checked at start-up: each pass ends where the first entry
        // starts again. A good entry takes about two seconds (its second and up to one
        // tick), a bad one none: three seconds each is a generous bound.
        const QString firstStarts = QStringLiteral("playing: ") + playlist.first();
        const auto starts = [&] { return m_player->playbackLog().count(firstStarts); };
        // Checked below, row by row, so that each shows what it missed.
        (void)QTest::qWaitFor(
            [&] { return starts() > passesChecked || !m_player->isRunning(); },
            (passesChecked + 1) * int(m_bad.size()) * 3000);
        m_peakKb = m_player->peakMemoryKb();

        QStringList pass;
        for (const QString &line : m_player->playbackLog()) {
            if (line == firstStarts && !pass.isEmpty()) {
                m_passes.append(pass);
                pass.clear();
            }
            pass.append(line);
        }
        // What the program said, whole, for the rows that will fail.
        if (m_passes.size() < passesChecked) {
            for (const QString &line : m_player->stderrLines())
                qInfo().noquote() << "program:" << line;
        }
    }

    void cleanupTestCase()
    {
        m_player.reset();
    }

    void everyGoodEntryPlaysInEachPass()
    {
        QVERIFY2(m_passes.size() >= passesChecked, qPrintable(passesSeen()));
        for (int pass = 0; pass < passesChecked; ++pass) {
            for (const QString &good : std::as_const(m_good)) {
                const QString counts = outcome(pass, good);
                QVERIFY2(counts == "started 1, reported 0",
                         qPrintable(QStringLiteral("pass %1, %2: %3").arg(pass + 1).arg(good, counts)));
            }
        }
    }

    void badEntryIsReportedOncePerPass_data()
    {
        QTest::addColumn<QString>("path");
        for (const auto &[kind, path] : std::as_const(m_bad))
            QTest::newRow(qPrintable(kind)) << path;
    }
    void badEntryIsReportedOncePerPass()
    {
        QFETCH(QString, path);
        QVERIFY2(m_passes.size() >= passesChecked, qPrintable(passesSeen()));
        for (int pass = 0; pass < passesChecked; ++pass) {
            const QString counts = outcome(pass, path);
            QVERIFY2(counts == "started 0, reported 1",
                     qPrintable(QStringLiteral("pass %1: %2").arg(pass + 1).arg(counts)));
        }
    }

    void nothingReachesTheNetwork()
    {
        QCOMPARE(m_connections, 0);
        QVERIFY(!m_listener.hasPendingConnections());
    }

    void peakMemoryStaysBounded()
    {
#if defined(__SANITIZE_ADDRESS__)
        QSKIP("under AddressSanitizer the figure is mostly the sanitizer's shadow and quarantine");
#endif
        QVERIFY2(m_peakKb > 0, "the program was gone before its memory could be read");
        QVERIFY2(m_peakKb < memoryLimitKb, qPrintable(QStringLiteral("VmHWM %1 kB").arg(m_peakKb)));
    }

    void programIsStillRunning()
    {
        QVERIFY2(m_player->isRunning(), qPrintable(m_player->stderrLines().join('\n')));
    }
};

QTEST_MAIN(TestBadPlaylist)
#include "tst_badplaylist.moc"
