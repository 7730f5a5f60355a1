#pragma once

#include <QObject>
#include <QSize>

struct mpv_handle;

// Follows what the engine shows, without ever waiting on it: the video's size as shown
// (after its aspect) and whether text (lyrics, subtitles) is drawn over it. It listens
// on a client of its own, so the device's own events stay the device's.
class PictureWatch : public QObject {
    Q_OBJECT
public:
    explicit PictureWatch(mpv_handle *mpv, QObject *parent = nullptr);
    ~PictureWatch() override;

    // Ends listening; must happen before the engine's handle is destroyed.
    void release();

    // Empty while no video is shown.
    QSize videoSize() const;
    bool showsText() const;

    // Takes in what the engine has reported since.
    void takeReports();

signals:
    void changed();

private:
    static void onWakeup(void *watch);

    mpv_handle *m_client = nullptr;
    QSize m_videoSize;
    bool m_showsText = true;
};
