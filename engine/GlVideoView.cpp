#include "engine/GlVideoView.h"

#include <mpv/render_gl.h>

#include <QOpenGLContext>

namespace {
void *glProcAddress(void *, const char *name)
{
    QOpenGLContext *context = QOpenGLContext::currentContext();
    return context ? reinterpret_cast<void *>(context->getProcAddress(name)) : nullptr;
}
} // namespace

GlVideoView::GlVideoView(mpv_handle *mpv, QWidget *parent) : QOpenGLWidget(parent), m_mpv(mpv)
{
}

GlVideoView::~GlVideoView()
{
    // QOpenGLWidget's destructor destroys the context, whose aboutToBeDestroyed would
    // otherwise call back into this object after its own part is gone.
    disconnect(m_contextDestroyed);
    freeRenderContext();
}

bool GlVideoView::hasRenderContext() const
{
    return m_render != nullptr;
}

void GlVideoView::freeRenderContext()
{
    if (!m_render)
        return;
    makeCurrent();
    mpv_render_context_free(m_render);
    m_render = nullptr;
    doneCurrent();
}

void GlVideoView::initializeGL()
{
    m_contextDestroyed = connect(context(), &QOpenGLContext::aboutToBeDestroyed, this,
                                 &GlVideoView::freeRenderContext, Qt::DirectConnection);
    mpv_opengl_init_params glInit{&glProcAddress, nullptr};
    mpv_render_param params[] = {
        {MPV_RENDER_PARAM_API_TYPE, const_cast<char *>(MPV_RENDER_API_TYPE_OPENGL)},
        {MPV_RENDER_PARAM_OPENGL_INIT_PARAMS, &glInit},
        {MPV_RENDER_PARAM_INVALID, nullptr},
    };
    if (mpv_render_context_create(&m_render, m_mpv, params) < 0) {
        m_render = nullptr;
        return;
    }
    mpv_render_context_set_update_callback(m_render, &GlVideoView::onRenderUpdate, this);
    emit renderContextCreated();
}

void GlVideoView::paintGL()
{
    render();
}

void GlVideoView::render()
{
    if (!m_render)
        return;
    const qreal ratio = devicePixelRatioF();
    mpv_opengl_fbo fbo{int(defaultFramebufferObject()), int(width() * ratio),
                       int(height() * ratio), 0};
    int flipY = 1;
    mpv_render_param params[] = {
        {MPV_RENDER_PARAM_OPENGL_FBO, &fbo},
        {MPV_RENDER_PARAM_FLIP_Y, &flipY},
        {MPV_RENDER_PARAM_INVALID, nullptr},
    };
    mpv_render_context_render(m_render, params);
}

void GlVideoView::onRenderUpdate(void *view)
{
    // Called on an mpv thread: only hand over to the GUI thread.
    QMetaObject::invokeMethod(static_cast<GlVideoView *>(view), &GlVideoView::renderPendingFrame,
                              Qt::QueuedConnection);
}

void GlVideoView::renderPendingFrame()
{
    if (!m_render || !(mpv_render_context_update(m_render) & MPV_RENDER_UPDATE_FRAME))
        return;
    // Render now rather than at the next paint: libmpv holds a seek or a new frame
    // until it has been rendered, also while the widget is hidden.
    makeCurrent();
    render();
    doneCurrent();
    update();
}
