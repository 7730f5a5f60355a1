/*
 * Lays text panels side by side from a list of widths and a parallel list of texts. panelRect
 * gives the geometry both for painting and for repainting just the panel whose text changed.
 */
#include "ui/SkinStatusBar.h"

#include <QLinearGradient>
#include <QPainter>

SkinStatusBar::SkinStatusBar(QWidget *parent)
    : QWidget(parent)
{
}

void SkinStatusBar::setPanelWidths(const QList<int> &widths)
{
    m_widths = widths;
    // Texts are added up to the number of widths, so paintEvent finds one for each panel.
    while (m_texts.size() < m_widths.size())
        m_texts.append(QString());
    update();
}

QString SkinStatusBar::panelText(int index) const
{
    return m_texts.value(index);
}

void SkinStatusBar::setPanelText(int index, const QString &text)
{
    if (index < 0 || index >= m_texts.size() || m_texts[index] == text)
        return;
    m_texts[index] = text;
    update(panelRect(index));
}

QRect SkinStatusBar::panelRect(int index) const
{
    int left = 0;
    for (int i = 0; i < index; ++i)
        left += m_widths[i];
    const bool last = index == m_widths.size() - 1;
    // With widths 100 and 200 in a 500-pixel bar, the last panel starts at 100 and gets max(200,
    // 400) = 400.
    const int width = last ? qMax(m_widths[index], this->width() - left) : m_widths[index];
    return QRect(left, 0, width, height());
}

void SkinStatusBar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    QLinearGradient face(0, 0, 0, height());
    face.setColorAt(0, QColor(0xF4, 0xF8, 0xFE));
    face.setColorAt(1, QColor(0xC9, 0xDB, 0xF5));
    painter.fillRect(rect(), face);
    for (int i = 0; i < m_widths.size(); ++i) {
        const QRect panel = panelRect(i);
        painter.setPen(QColor(0x7B, 0xA7, 0xE1));
        painter.drawRect(panel.adjusted(0, 0, -2, -1));
        painter.setPen(Qt::black);
        painter.drawText(panel.adjusted(2, 0, -4, 0), Qt::AlignVCenter | Qt::AlignLeft,
                         m_texts[i]);
    }
}
