#include "ui/SongLineDelegate.h"

#include <QApplication>
#include <QPainter>

namespace {
constexpr int Gap = 6;
constexpr qreal NumberScale = 0.85;
} // namespace

void SongLineDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const QString number = index.data(ItemNumberRole).toString();
    if (number.isEmpty()) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    QStyleOptionViewItem line = option;
    initStyleOption(&line, index);
    QFont small = line.font;
    // A skin may size the list's font in pixels, which leaves no point size to scale.
    if (small.pointSizeF() > 0)
        small.setPointSizeF(small.pointSizeF() * NumberScale);
    else
        small.setPixelSize(qMax(1, qRound(small.pixelSize() * NumberScale)));
    // Wide enough for the usual five or six digits, wider for a longer one.
    const QFontMetrics metrics(small);
    const int width = qMax(metrics.horizontalAdvance(QStringLiteral("000000")), metrics.horizontalAdvance(number)) + Gap;
    const QWidget *view = option.widget;
    QStyle *style = view ? view->style() : QApplication::style();
    // The row's background (selection, hover) spans the number too.
    style->drawPrimitive(QStyle::PE_PanelItemViewItem, &line, painter, view);
    QStyleOptionViewItem text = line;
    text.rect.setRight(line.rect.right() - width);
    style->drawControl(QStyle::CE_ItemViewItem, &text, painter, view);

    painter->save();
    painter->setFont(small);
    const bool selected = line.state & QStyle::State_Selected;
    painter->setPen(line.palette.color(selected ? QPalette::HighlightedText : QPalette::PlaceholderText));
    const QRect column(line.rect.right() - width + Gap, line.rect.top(), width - Gap - 2, line.rect.height());
    painter->drawText(column, Qt::AlignRight | Qt::AlignVCenter, number);
    painter->restore();
}
