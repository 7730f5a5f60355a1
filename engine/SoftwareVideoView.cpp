#include "engine/SoftwareVideoView.h"

#include <mpv/render.h>

#include <QPainter>
#include <QtMath>

#include <algorithm>
#include <cstdlib>

namespace {
// libmpv's software scaler is fastest with 64-byte aligned rows.
constexpr size_t rowAlignment = 64;
}

SoftwareVideoView::SoftwareVideoView(mpv_handle *mpv, QWidget *parent)
    : QWidget(parent), m_picture(mpv)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    connect(&m_picture, &PictureWatch::changed, this, &SoftwareVideoView::renderFrame);
    mpv_render_param params[] = {
        {MPV_RENDER_PARAM_API_TYPE, const_cast<char *>(MPV_RENDER_API_TYPE_SW)},
        {MPV_RENDER_PARAM_INVALID, nullptr},
    };
    if (mpv_render_context_create(&m_render, mpv, params) < 0)
        m_render = nullptr;
    else
        mpv_render_context_set_update_callback(m_render, &SoftwareVideoView::onRenderUpdate, this);
}

SoftwareVideoView::~SoftwareVideoView()
{
    freeRenderContext();
}

void SoftwareVideoView::freeRenderContext()
{
    m_picture.release();
    if (!m_render)
        return;
    mpv_render_context_free(m_render);
    m_render = nullptr;
}

void SoftwareVideoView::onRenderUpdate(void *view)
{
    // Called on an mpv thread: only hand over to the GUI thread.
    QMetaObject::invokeMethod(static_cast<SoftwareVideoView *>(view),
                              &SoftwareVideoView::renderPendingFrame, Qt::QueuedConnection);
}

QSize SoftwareVideoView::renderSize(QSize view, QSize video, bool showsText)
{
    if (showsText)
        return view;
    const double enlarged = std::min(double(view.width()) / video.width(),
                                     double(view.height()) / video.height());
    if (enlarged <= 1)
        return view;
    return QSize(qCeil(view.width() / enlarged), qCeil(view.height() / enlarged));
}

QSize SoftwareVideoView::renderedSize() const
{
    return m_frame.size();
}

void SoftwareVideoView::renderPendingFrame()
{
    // The size of a new video arrives with its first frame; it decides that frame's image.
    m_picture.takeReports();
    if (m_render && (mpv_render_context_update(m_render) & MPV_RENDER_UPDATE_FRAME))
        renderFrame();
}

void SoftwareVideoView::renderFrame()
{
    if (!m_render)
        return;
    if (m_picture.videoSize().isEmpty()) {
        takeFrameUnseen();
        return;
    }
    const QSize target = renderSize((size() * devicePixelRatio()).expandedTo(QSize(1, 1)),
                                    m_picture.videoSize(), m_picture.showsText());
    if (m_frame.size() != target) {
        const size_t stride = (size_t(target.width()) * 4 + rowAlignment - 1) / rowAlignment
                              * rowAlignment;
        m_pixels.reset(static_cast<uchar *>(std::aligned_alloc(rowAlignment,
                                                               stride * target.height())));
        m_frame = QImage(m_pixels.get(), target.width(), target.height(), qsizetype(stride),
                         QImage::Format_RGB32);
    }
    // mpv's "bgra" is RGB32's byte order. mpv writes every pixel, the bars included, so
    // the image needs no clearing first.
    int frameSize[2] = {m_frame.width(), m_frame.height()};
    size_t stride = size_t(m_frame.bytesPerLine());
    mpv_render_param params[] = {
        {MPV_RENDER_PARAM_SW_SIZE, frameSize},
        {MPV_RENDER_PARAM_SW_FORMAT, const_cast<char *>("bgra")},
        {MPV_RENDER_PARAM_SW_STRIDE, &stride},
        {MPV_RENDER_PARAM_SW_POINTER, m_frame.bits()},
        {MPV_RENDER_PARAM_INVALID, nullptr},
    };
    mpv_render_context_render(m_render, params);
    // RGB32 means an alpha byte of 0xff, which Qt copies as it is onto a surface with
    // alpha, as a Wayland window's; mpv leaves 0 where it clears (the bars, and all of
    // it before a first frame), and the compositor would show what lies behind there.
    auto *pixels = reinterpret_cast<quint32 *>(m_pixels.get());
    for (qsizetype i = 0, count = m_frame.sizeInBytes() / 4; i < count; ++i)
        pixels[i] |= 0xff000000;
    update();
}

void SoftwareVideoView::takeFrameUnseen()
{
    // A frame can come just before its video's size, and the engine holds it until it is
    // rendered: it goes into a pixel, and the picture before it stays until the size is
    // known, rather than an image of the whole view being made for it.
    alignas(rowAlignment) static uchar pixel[rowAlignment];
    int frameSize[2] = {1, 1};
    size_t stride = rowAlignment;
    mpv_render_param params[] = {
        {MPV_RENDER_PARAM_SW_SIZE, frameSize},
        {MPV_RENDER_PARAM_SW_FORMAT, const_cast<char *>("bgra")},
        {MPV_RENDER_PARAM_SW_STRIDE, &stride},
        {MPV_RENDER_PARAM_SW_POINTER, pixel},
        {MPV_RENDER_PARAM_INVALID, nullptr},
    };
    mpv_render_context_render(m_render, params);
}

void SoftwareVideoView::resizeEvent(QResizeEvent *)
{
    // With no video to draw again at the new size, the last picture would only be stretched.
    if (m_picture.videoSize().isEmpty()) {
        m_frame = QImage();
        m_pixels.reset();
    }
    renderFrame();
}

void SoftwareVideoView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    if (m_frame.isNull()) {
        painter.fillRect(rect(), Qt::black);
        return;
    }
    // Bilinear: the engine's bicubic enlarging costs more than it shows.
    painter.setRenderHint(QPainter::SmoothPixmapTransform, m_frame.size() != size() * devicePixelRatio());
    painter.drawImage(rect(), m_frame);
}
