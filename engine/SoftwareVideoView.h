#pragma once

#include "engine/PictureWatch.h"

#include <QImage>
#include <QWidget>

#include <memory>

struct mpv_handle;
struct mpv_render_context;

// Draws the video with libmpv's software renderer into an image and paints that image.
// Needs no GL context, so it moves between windows freely and renders while hidden.
// A picture the view enlarges is drawn at its own size and enlarged by the paint: the
// image is then the video's size, not the view's (a VCD's 0.3 MiB instead of 5 MiB
// maximized), and the engine converts no more pixels than the video has.
class SoftwareVideoView : public QWidget {
    Q_OBJECT
public:
    explicit SoftwareVideoView(mpv_handle *mpv, QWidget *parent = nullptr);
    ~SoftwareVideoView() override;

    void freeRenderContext();
    // Renders the frame mpv has ready, if any.
    void renderPendingFrame();

    // The size of the image the engine draws into for a view of `view` pixels showing a
    // video of `video`: the view's, or smaller by as much as the view would enlarge the
    // video when no text is drawn over it (text is drawn sharp).
    static QSize renderSize(QSize view, QSize video, bool showsText);
    // The size of the image last drawn; empty before the first.
    QSize renderedSize() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    static void onRenderUpdate(void *view);
    void renderFrame();
    void takeFrameUnseen();

    mpv_render_context *m_render = nullptr;
    PictureWatch m_picture;
    std::unique_ptr<uchar, void (*)(void *)> m_pixels{nullptr, &std::free};
    QImage m_frame;
};
