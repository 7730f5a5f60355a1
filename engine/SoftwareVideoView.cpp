#include "engine/SoftwareVideoView.h"

#include <mpv/render.h>

#include <QPainter>

#include <cstdlib>

namespace {
// libmpv's software scaler is fastest with 64-byte aligned rows.
constexpr size_t rowAlignment = 64;
}

SoftwareVideoView::SoftwareVideoView(mpv_handle *mpv, QWidget *parent) : QWidget(parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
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

void SoftwareVideoView::renderPendingFrame()
{
    if (m_render && (mpv_render_context_update(m_render) & MPV_RENDER_UPDATE_FRAME))
        renderFrame();
}

void SoftwareVideoView::renderFrame()
{
    if (!m_render)
        return;
    const QSize target = (size() * devicePixelRatio()).expandedTo(QSize(1, 1));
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

void SoftwareVideoView::resizeEvent(QResizeEvent *)
{
    renderFrame();
}

void SoftwareVideoView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    if (m_frame.isNull())
        painter.fillRect(rect(), Qt::black);
    else
        painter.drawImage(rect(), m_frame);
}
