#pragma once

#include <QImage>
#include <QWidget>

#include <memory>

struct mpv_handle;
struct mpv_render_context;

// Draws the video with libmpv's software renderer into an image and paints that image.
// Needs no GL context, so it moves between windows freely and renders while hidden.
class SoftwareVideoView : public QWidget {
    Q_OBJECT
public:
    explicit SoftwareVideoView(mpv_handle *mpv, QWidget *parent = nullptr);
    ~SoftwareVideoView() override;

    void freeRenderContext();
    // Renders the frame mpv has ready, if any.
    void renderPendingFrame();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    static void onRenderUpdate(void *view);
    void renderFrame();

    mpv_render_context *m_render = nullptr;
    std::unique_ptr<uchar, void (*)(void *)> m_pixels{nullptr, &std::free};
    QImage m_frame;
};
