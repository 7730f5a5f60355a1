/*
 * Hosts one child view, OpenGL or software, that draws mpv's video on a black background. After
 * construction exactly one of m_gl and m_software is set, and the other methods branch on that;
 * the only switch is from OpenGL to software. prepareApplication sets the attribute automaticPath
 * tests, so it has to run before it.
 */
#include "engine/VideoWidget.h"

#include "engine/GlVideoView.h"
#include "engine/SoftwareVideoView.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QVBoxLayout>

VideoWidget::VideoWidget(mpv_handle *mpv, Path path, QWidget *parent)
    : QWidget(parent), m_mpv(mpv)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    QPalette black = palette();
    black.setColor(QPalette::Window, Qt::black);
    setPalette(black);
    setAutoFillBackground(true);
    // The picture only shows: clicks and double-clicks go to the area beneath it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    if (path == Path::OpenGL) {
        m_gl = new GlVideoView(mpv);
        connect(m_gl, &GlVideoView::renderContextCreated, this,
                &VideoWidget::renderContextCreated);
        setView(m_gl);
    } else {
        useSoftware();
    }
}

VideoWidget::~VideoWidget()
{
    releaseRenderContext();
}

VideoWidget::Path VideoWidget::path() const
{
    return m_software ? Path::Software : Path::OpenGL;
}

bool VideoWidget::canRender() const
{
    // Without a software view m_gl is set, so it needs no null check here.
    return m_software || m_gl->hasRenderContext();
}

void VideoWidget::useSoftware()
{
    if (m_software)
        return;
    // mpv allows one render context per handle, so the GL one must be freed before
    // SoftwareVideoView creates its own.
    if (m_gl) {
        m_gl->freeRenderContext();
        delete m_gl;
        m_gl = nullptr;
    }
    m_software = new SoftwareVideoView(m_mpv);
    setView(m_software);
}

void VideoWidget::releaseRenderContext()
{
    if (m_gl)
        m_gl->freeRenderContext();
    if (m_software)
        m_software->freeRenderContext();
}

void VideoWidget::renderPendingFrame()
{
    if (m_gl)
        m_gl->renderPendingFrame();
    if (m_software)
        m_software->renderPendingFrame();
}

void VideoWidget::setView(QWidget *view)
{
    // The views are created without a parent; adding one to the layout makes this widget its
    // owner.
    layout()->addWidget(view);
}

namespace {
bool gpuPresent()
{
    // Render nodes are device files, which entryList leaves out unless QDir::System is given.
    return !QDir(QStringLiteral("/dev/dri")).entryList({QStringLiteral("renderD*")}, QDir::System).isEmpty()
           || QFileInfo::exists(QStringLiteral("/dev/nvidia0"));
}
} // namespace

void VideoWidget::prepareApplication()
{
    if (gpuPresent())
        QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    else if (!qEnvironmentVariableIsSet("QT_XCB_GL_INTEGRATION"))
        qputenv("QT_XCB_GL_INTEGRATION", "none");
}

VideoWidget::Path VideoWidget::automaticPath()
{
    // Without shared contexts Qt replaces the GL context when the video moves to another
    // window, and libmpv turns the video off with the old one.
    if (!QCoreApplication::testAttribute(Qt::AA_ShareOpenGLContexts))
        return Path::Software;
    // The probe runs once per process, at the first call that gets past the attribute check; later
    // ones reuse its result.
    static const Path chosen = [] {
        QOpenGLContext context;
        QOffscreenSurface surface;
        surface.create();
        if (!context.create() || !context.makeCurrent(&surface))
            return Path::Software;
        // glGetString needs the context current, so the name is copied into the byte array before
        // doneCurrent.
        const QByteArray renderer = reinterpret_cast<const char *>(
            context.functions()->glGetString(GL_RENDERER));
        context.doneCurrent();
        // Matched as a lower-case substring because drivers add details: "llvmpipe (LLVM, 256
        // bits)" still selects Software.
        for (const char *rasterizer : {"llvmpipe", "softpipe", "swrast"})
            if (renderer.toLower().contains(rasterizer))
                return Path::Software;
        return Path::OpenGL;
    }();
    return chosen;
}
