/*
 * Paints a white face, a gradient band with the caption and a border, in that order so the border
 * stays on top; a new caption triggers a repaint.
 */
#include "ui/SkinPanel.h"

#include <QLinearGradient>
#include <QPainter>

SkinPanel::SkinPanel(QWidget *parent)
    : QWidget(parent)
{
}

void SkinPanel::setCaption(const QString &caption)
{
    m_caption = caption;
    update();
}

void SkinPanel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    QLinearGradient band(0, 0, 0, CaptionHeight);
    band.setColorAt(0, QColor(0x8F, 0xB8, 0xF0));
    band.setColorAt(1, QColor(0x3D, 0x7B, 0xD9));
    painter.fillRect(QRect(0, 0, width(), CaptionHeight), band);
    painter.setPen(Qt::white);
    painter.drawText(QRect(8, 0, width() - 16, CaptionHeight), Qt::AlignVCenter | Qt::AlignLeft,
                     m_caption);
    painter.setPen(QColor(0x22, 0x5A, 0xB8));
    // One less each way, as the pen adds a pixel on the right and bottom.
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}
