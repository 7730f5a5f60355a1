/*
 * Turns mouse, drag and hold events into a slide between the 10-pixel bar and the stored full
 * width. Each slide runs through slideTo, whose animation writes the openWidth property and so
 * resizes the widget, while m_expanded already holds the state being headed for. Painting follows
 * the current width, so the header and border appear as soon as the panel is wider than its bar.
 */
#include "ui/SideChannel.h"

#include <QCursor>
#include <QDragEnterEvent>

#include <QLinearGradient>
#include <QPainter>
#include <QPropertyAnimation>

SideChannel::SideChannel(QWidget *parent)
    : QWidget(parent)
    , m_slide(new QPropertyAnimation(this, "openWidth", this))
{
    m_slide->setDuration(SlideMs);
    setAttribute(Qt::WA_Hover);
    // It fills all of itself: what lies under it (the window's controls, the picture) is
    // not drawn again each time the list in it changes.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAcceptDrops(true);
}

void SideChannel::setCaption(const QString &caption)
{
    m_caption = caption;
    update();
}

void SideChannel::setExpandedWidth(int width)
{
    // Only stored: a panel that is already out takes the new width at its next slide out.
    m_expandedWidth = width;
}

void SideChannel::setOpenWidth(int width)
{
    resize(width, height());
}

void SideChannel::slideTo(int width)
{
    m_slide->stop();
    // Starting from the present width lets a slide turn round midway without a jump: at 120 of 210
    // pixels, going in runs from 120 to 10.
    m_slide->setStartValue(this->width());
    m_slide->setEndValue(width);
    m_slide->start();
}

void SideChannel::slideOut()
{
    m_expanded = true;
    raise();
    slideTo(m_expandedWidth);
}

void SideChannel::slideIn()
{
    // A held panel keeps m_expanded true here, so that setHeld(false) later finds it out and can
    // slide it back.
    if (m_held)
        return;
    m_expanded = false;
    slideTo(BarWidth);
}

void SideChannel::enterEvent(QEnterEvent *event)
{
    slideOut();
    QWidget::enterEvent(event);
}

void SideChannel::leaveEvent(QEvent *event)
{
    slideIn();
    QWidget::leaveEvent(event);
}

void SideChannel::dragEnterEvent(QDragEnterEvent *event)
{
    // The panel itself takes nothing: what is in it may.
    slideOut();
    event->ignore();
}

void SideChannel::dragLeaveEvent(QDragLeaveEvent *event)
{
    // Also sent when the drag moves on to a part of the panel that takes drops.
    if (!rect().contains(mapFromGlobal(QCursor::pos())))
        slideIn();
    QWidget::dragLeaveEvent(event);
}

void SideChannel::setHeld(bool held)
{
    if (held == m_held)
        return;
    m_held = held;
    if (held && !m_expanded) {
        m_expanded = true;
        raise();
        slideTo(m_expandedWidth);
    } else if (!held && m_expanded && !underMouse()) {
        m_expanded = false;
        slideTo(BarWidth);
    }
}

void SideChannel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), QColor(0xE7, 0xEF, 0xFA));

    QLinearGradient bar(0, 0, BarWidth, 0);
    bar.setColorAt(0, QColor(0x5A, 0x92, 0xE6));
    bar.setColorAt(1, QColor(0x22, 0x5A, 0xB8));
    painter.fillRect(QRect(0, 0, BarWidth, height()), bar);

    if (width() > BarWidth) {
        QLinearGradient header(0, 0, 0, HeaderHeight);
        header.setColorAt(0, QColor(0x8F, 0xB8, 0xF0));
        header.setColorAt(1, QColor(0x3D, 0x7B, 0xD9));
        painter.fillRect(QRect(BarWidth, 0, width() - BarWidth, HeaderHeight), header);
        painter.setPen(Qt::white);
        painter.drawText(QRect(BarWidth + 6, 0, width() - BarWidth - 6, HeaderHeight),
                         Qt::AlignVCenter | Qt::AlignLeft, m_caption);
        painter.setPen(QColor(0x22, 0x5A, 0xB8));
        // drawRect with a one-pixel pen covers one pixel more than the rectangle's width and
        // height, hence the -1.
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
    }
}
