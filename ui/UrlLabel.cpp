/*
 * Shows hovering by changing the label's palette on enter and leave, and opens the URL when the
 * left button is released.
 */
#include "ui/UrlLabel.h"

#include "desktop/Desktop.h"

#include <QMouseEvent>

UrlLabel::UrlLabel(QWidget *parent)
    : QLabel(parent)
{
    setCursor(Qt::PointingHandCursor);
    setLinkColor(Qt::blue);
}

void UrlLabel::setLinkColor(const QColor &color)
{
    QPalette colors = palette();
    colors.setColor(QPalette::WindowText, color);
    setPalette(colors);
}

void UrlLabel::enterEvent(QEnterEvent *event)
{
    setLinkColor(Qt::red);
    QLabel::enterEvent(event);
}

void UrlLabel::leaveEvent(QEvent *event)
{
    setLinkColor(Qt::blue);
    QLabel::leaveEvent(event);
}

void UrlLabel::mouseReleaseEvent(QMouseEvent *event)
{
    // Letting go outside the label opens nothing, so a press can be called off by dragging away.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        Desktop::openUrl(m_url);
    QLabel::mouseReleaseEvent(event);
}
