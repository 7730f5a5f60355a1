#pragma once

#include <QObject>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QString>
#include <QList>
#include <QStringList>
#include <QPair>

#include <memory>

class QRegion;
class QWidget;
class VideoWidget;

// One medium at a time through one libmpv handle, with the operations the player's
// handlers rely on. Positions and lengths count 1/30 second. Checked operations on a
// closed device throw AppError("No MCI device open"); a failed open throws an AppError
// that names the file and the engine's reason.
class MediaDevice : public QObject {
    Q_OBJECT
public:
    enum class Mode { NotOpen, Stopped, Playing, Paused };
    enum class RenderPath { Auto, OpenGL, Software };

    static constexpr int UnitsPerSecond = 30;

    // options: mpv options set before initialisation (tests pass ao=pcm, ...).
    explicit MediaDevice(RenderPath path = RenderPath::Auto,
                         const QList<QPair<QString, QString>> &options = {},
                         QObject *parent = nullptr);
    ~MediaDevice() override;

    // The engine settings the device sets before reading the user's mpv.conf (which may
    // change them): output buffers, the software path's scaling, the decoder threads and
    // the built-in scripts left out.
    // The benches give the mpv command the same to compare like with like.
    static QList<QPair<QString, QString>> tunedOptions();

    // shownName: the file as the user knows it, named in error messages (a ".dat" file
    // opens under its temporary ".mpeg" name); empty for fileName itself.
    void setFileName(const QString &fileName, const QString &shownName = {});
    QString fileName() const;

    void open();
    // What a close does with the picture: it goes, or it stays until the next open,
    // which shows the next medium's picture in its place (or takes it away for a medium
    // without one, or a failed open): no empty frame between two videos.
    enum class Picture { Hide, KeepUntilNextOpen };
    void close(Picture picture = Picture::Hide);
    void play();
    void stop();
    void pause();
    void rewind();
    void next();
    void previous();
    void step();
    void back();

    int position() const;
    void setPosition(int position);
    // Moves a paused medium without a moment of play: it stays paused there.
    void setPositionPaused(int position);
    int length() const;

    void setDisplay(QWidget *display);
    QWidget *display() const;
    void setDisplayArea(const QRect &area);
    // The parts of the display (its coordinates) that controls lie over: the video is
    // not drawn there, so its frames leave those controls alone.
    void setCoveredParts(const QRegion &covered);

    Mode mode() const;
    bool isOpen() const;
    bool hasVideo() const;
    QSize naturalSize() const;
    int stepSize() const;
    RenderPath renderPath() const;

    // Linear gain per output channel (0..1) for this and every later medium; a mono
    // medium plays on both channels.
    void setChannelGains(double left, double right);
    // The open medium's audio tracks (0 with none open), the channels of the first, and
    // which plays (its index among them; -1 for none).
    int audioTrackCount() const;
    int firstAudioTrackChannels() const;
    // Their titles as the file names them (empty where it names none).
    QStringList audioTrackTitles() const;
    int audioTrack() const;
    // Plays audio track `index` from where the medium is.
    void setAudioTrack(int index);
    // The pitch as a factor of the original (1: the original), tempo unchanged, for this
    // and every later medium.
    void setPitch(double scale);
    double pitch() const;
    // A gain in dB on top of the channel gains (a song brought to the room's loudness),
    // for this and every later medium; changed without a gap while it plays.
    void setLoudnessGain(double decibels);
    // Frames the engine dropped (decoded late, or shown late) since the medium opened.
    qint64 droppedFrames() const;

signals:
    void modeChanged(MediaDevice::Mode mode);
    // The position was set anew (a seek, a rewind, a step), not reached by playing on.
    void positionJumped();

private:
    class Impl;
    std::unique_ptr<Impl> d;
};
