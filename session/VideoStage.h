#pragma once

#include <QImage>
#include <QList>
#include <QPointer>
#include <QRect>
#include <QRegion>
#include <QWidget>

#include <functional>

class MediaDevice;

// The one place that puts the video where it is watched. The home view (the main
// window's video panel) is where it goes when no other view is shown; a view shown over
// it (full screen, later the room's TV) takes the video until it is withdrawn. Views
// tell the stage when their area changes; no view asks another.
class VideoStage {
public:
    explicit VideoStage(MediaDevice &device);

    struct View {
        QPointer<QWidget> display;
        // Where in the display the picture goes.
        std::function<QRect()> area;
        // The parts of the display that controls lie over (nothing for none).
        std::function<QRegion()> covered;
    };

    void setHome(const View &home);
    // `view` is shown: the video goes there now, and stays there for every medium
    // until the view is withdrawn.
    void show(const View &view);
    // The view of `display` is gone: the video goes back to the view below it.
    void withdraw(const QWidget *display);
    // The video into the view it is watched in.
    void attach();
    void attachHome();
    // The view of `display` changed its area or what lies over it.
    void follow(const QWidget *display);
    // What the view the video is watched in shows now, the video and what lies over it,
    // fitted into `within`: a small copy of another screen's picture.
    QImage picture(const QSize &within) const;

private:
    void attachTo(const View &view);
    const View *current() const;

    MediaDevice &m_device;
    View m_home;
    QList<View> m_shown;
};
