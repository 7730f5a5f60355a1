/*
 * Paints the window's face, title bar and border, and acts for the window that holds it: closing,
 * titling, moving and masking go through window(). A left press on the title bar either hands the
 * move to the platform or starts a manual drag, which the move and release handlers carry on
 * through m_dragging and m_dragOffset. The corner mask is rebuilt on resize, show and window state
 * changes.
 */
#include "ui/SkinFrame.h"

#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRegion>
#include <QToolButton>
#include <QWindow>

SkinFrame::SkinFrame(QWidget *parent)
    : QWidget(parent)
    , m_closeButton(new QToolButton(this))
{
    m_closeButton->setObjectName(QStringLiteral("closeButton"));
    m_closeButton->setText(QStringLiteral("×"));
    m_closeButton->setToolTip(QStringLiteral("关闭"));
    m_closeButton->setFocusPolicy(Qt::NoFocus);
    m_closeButton->setAutoRaise(true);
    connect(m_closeButton, &QToolButton::clicked, this, [this] { window()->close(); });
}

void SkinFrame::setCaption(const QString &caption)
{
    m_caption = caption;
    window()->setWindowTitle(caption);
    update(0, 0, width(), TitleBarHeight);
}

void SkinFrame::setFaceColor(const QColor &color)
{
    m_face = color;
    update();
}

void SkinFrame::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Half a pixel in, so that the one-pixel antialiased border falls on whole pixels instead of
    // blurring over two.
    const QRectF outline = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const qreal radius = window()->isMaximized() ? 0 : CornerRadius;

    QPainterPath frame;
    frame.addRoundedRect(outline, radius, radius);
    painter.fillPath(frame, m_face);

    // The BlueGlass title bar: a glassy blue band with the caption in white.
    QPainterPath title;
    // Taller than the bar by the radius, so the lower rounding lies below the band and is cut off:
    // 41 pixels high, clipped at 30, which leaves only the top corners round.
    title.addRoundedRect(QRectF(outline.left(), outline.top(), outline.width(),
                                TitleBarHeight + radius),
                         radius, radius);
    QPainterPath band;
    band.addRect(QRectF(0, 0, width(), TitleBarHeight));
    QLinearGradient glass(0, 0, 0, TitleBarHeight);
    glass.setColorAt(0.0, QColor(0x8F, 0xB8, 0xF0));
    glass.setColorAt(0.45, QColor(0x3D, 0x7B, 0xD9));
    glass.setColorAt(1.0, QColor(0x22, 0x5A, 0xB8));
    painter.fillPath(title.intersected(band), glass);

    painter.setPen(Qt::white);
    QFont captionFont = font();
    captionFont.setBold(true);
    painter.setFont(captionFont);
    painter.drawText(QRect(12, 0, width() - 60, TitleBarHeight), Qt::AlignVCenter | Qt::AlignLeft,
                     m_caption);

    painter.setPen(QPen(QColor(0x1E, 0x4E, 0xA0), BorderWidth));
    painter.drawPath(frame);
}

void SkinFrame::resizeEvent(QResizeEvent *)
{
    m_closeButton->setGeometry(width() - 30, 5, 22, 20);
    roundWindowCorners();
}

bool SkinFrame::event(QEvent *event)
{
    if (event->type() == QEvent::WindowStateChange || event->type() == QEvent::Show)
        roundWindowCorners();
    return QWidget::event(event);
}

// A mask does not scale with its window, so it is built anew from the current size; a maximized or
// full-screen window has none.
void SkinFrame::roundWindowCorners()
{
    QWidget *top = window();
    if (top->isMaximized() || top->isFullScreen()) {
        top->clearMask();
        return;
    }
    QPainterPath corners;
    corners.addRoundedRect(QRectF(top->rect()), CornerRadius, CornerRadius);
    top->setMask(QRegion(corners.toFillPolygon().toPolygon()));
}

bool SkinFrame::onTitleBar(const QPoint &pos) const
{
    return pos.y() < TitleBarHeight;
}

void SkinFrame::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !onTitleBar(event->position().toPoint()))
        return QWidget::mousePressEvent(event);
    // Prefer the window manager's move; without one (a bare X server) move by hand.
    if (QWindow *handle = window()->windowHandle(); handle && handle->startSystemMove())
        return;
    // Reached only when no system move began; otherwise m_dragging stays false and mouseMoveEvent
    // leaves the window alone.
    m_dragging = true;
    // The grab point within the window: pressed at (500, 300) on a window at (400, 290), it is
    // (100, 10), which each move subtracts again.
    m_dragOffset = event->globalPosition().toPoint() - window()->frameGeometry().topLeft();
}

void SkinFrame::mouseMoveEvent(QMouseEvent *event)
{
    if (m_dragging && !window()->isMaximized())
        window()->move(event->globalPosition().toPoint() - m_dragOffset);
    QWidget::mouseMoveEvent(event);
}

void SkinFrame::mouseReleaseEvent(QMouseEvent *event)
{
    m_dragging = false;
    QWidget::mouseReleaseEvent(event);
}
