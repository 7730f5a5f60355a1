#pragma once

#include <QOpenGLWidget>

struct mpv_handle;
struct mpv_render_context;

// Draws the video with libmpv's OpenGL renderer. The render context lives as long as the
// widget's GL context: Qt replaces that context when the widget moves to another window,
// so the render context is freed with the old one and made again in initializeGL.
class GlVideoView : public QOpenGLWidget {
    Q_OBJECT
public:
    explicit GlVideoView(mpv_handle *mpv, QWidget *parent = nullptr);
    ~GlVideoView() override;

    bool hasRenderContext() const;
    void freeRenderContext();
    // Renders the frame mpv has ready, if any, into the widget's framebuffer.
    void renderPendingFrame();

signals:
    // A render context exists again; video that was running while it was gone is off.
    void renderContextCreated();

protected:
    void initializeGL() override;
    void paintGL() override;

private:
    static void onRenderUpdate(void *view);
    void render();

    mpv_handle *m_mpv;
    mpv_render_context *m_render = nullptr;
    QMetaObject::Connection m_contextDestroyed;
};
