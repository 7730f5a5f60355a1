#pragma once

#include <QWidget>

struct mpv_handle;
class GlVideoView;
class SoftwareVideoView;

// The rectangle a media device draws its video into. It hosts one of the two render
// paths; the device places it inside its display widget.
class VideoWidget : public QWidget {
    Q_OBJECT
public:
    enum class Path { OpenGL, Software };

    VideoWidget(mpv_handle *mpv, Path path, QWidget *parent = nullptr);
    ~VideoWidget() override;

    Path path() const;
    // Whether mpv can initialise video now (the GL path needs a shown widget first).
    bool canRender() const;
    // Gives up the GL path, for when no shown window can provide a GL context.
    void useSoftware();
    // Frees the render context; must happen before the mpv handle is destroyed.
    void releaseRenderContext();
    // Renders the frame mpv has ready; for waits that keep the event loop from running.
    void renderPendingFrame();

    // Graphics set-up for the video, before QApplication exists: with a GPU, shared GL
    // contexts (the GL video keeps its context when it moves between windows); without
    // one, GL stays unloaded, since a software rasterizer is slower than the software
    // path and costs its own memory and start-up time.
    static void prepareApplication();

    // The render path to use when none is forced: software when there is no GL, when GL is
    // itself a software rasterizer, or when the application did not set
    // Qt::AA_ShareOpenGLContexts before creating QApplication.
    static Path automaticPath();

signals:
    void renderContextCreated();

private:
    void setView(QWidget *view);

    mpv_handle *m_mpv;
    GlVideoView *m_gl = nullptr;
    SoftwareVideoView *m_software = nullptr;
};
