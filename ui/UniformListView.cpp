/*
 * Lays out a list by arithmetic: row times line height, less the scroll value, is where a line
 * stands, and dividing back gives the row at a point. The height is measured from the first row's
 * delegate and cached until a reset or a new layout sets it to zero. Inserted or removed rows and
 * font or style changes schedule a delayed layout, through which the height is measured again and
 * the scroll range follows the row count.
 */
#include "ui/UniformListView.h"

#include <QHoverEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>

UniformListView::UniformListView(QWidget *parent) : QAbstractItemView(parent)
{
    setVerticalScrollMode(ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

int UniformListView::rows() const
{
    return model() ? model()->rowCount(rootIndex()) : 0;
}

QModelIndex UniformListView::line(int row) const
{
    return model() ? model()->index(row, 0, rootIndex()) : QModelIndex();
}

int UniformListView::lineHeight() const
{
    if (m_lineHeight > 0)
        return m_lineHeight;
    const QModelIndex first = line(0);
    int height = 0;
    if (first.isValid()) {
        QStyleOptionViewItem option;
        initViewItemOption(&option);
        height = itemDelegateForIndex(first)->sizeHint(option, first).height();
    }
    // Falls back to the font's height when there is no row or the delegate reports none, as other
    // methods divide by this value.
    m_lineHeight = height > 0 ? height : fontMetrics().height();
    return m_lineHeight;
}

std::pair<int, int> UniformListView::rowsAcross(int top, int bottom) const
{
    const int height = lineHeight();
    const int last = rows() - 1;
    const int first = std::clamp((top + verticalOffset()) / height, 0, std::max(0, last));
    return {first, std::clamp((bottom + verticalOffset()) / height, first, std::max(first, last))};
}

QRect UniformListView::visualRect(const QModelIndex &index) const
{
    if (!index.isValid() || index.parent() != rootIndex() || index.column() != 0)
        return {};
    const int height = lineHeight();
    return {0, index.row() * height - verticalOffset(), viewport()->width(), height};
}

void UniformListView::scrollTo(const QModelIndex &index, ScrollHint hint)
{
    // The scroll bar's range is that of the rows as they are now.
    executeDelayedItemsLayout();
    if (!index.isValid() || index.parent() != rootIndex())
        return;
    const int height = lineHeight();
    // Measured from the top of the whole list, the same scale as the scroll bar's value.
    const int top = index.row() * height;
    const int shown = viewport()->height();
    QScrollBar *bar = verticalScrollBar();
    switch (hint) {
    case EnsureVisible:
        if (top < bar->value())
            bar->setValue(top);
        else if (top + height > bar->value() + shown)
            bar->setValue(top + height - shown);
        break;
    case PositionAtTop:
        bar->setValue(top);
        break;
    case PositionAtBottom:
        bar->setValue(top + height - shown);
        break;
    case PositionAtCenter:
        bar->setValue(top - (shown - height) / 2);
        break;
    }
}

QModelIndex UniformListView::indexAt(const QPoint &point) const
{
    if (point.x() < 0 || point.x() >= viewport()->width() || point.y() < 0)
        return {};
    const int row = (point.y() + verticalOffset()) / lineHeight();
    // Below the last line the division still gives a row number, which must not become an index.
    return row < rows() ? line(row) : QModelIndex();
}

void UniformListView::reset()
{
    m_lineHeight = 0;
    m_hovered = QPersistentModelIndex();
    QAbstractItemView::reset();
}

void UniformListView::doItemsLayout()
{
    // Zeroed before the base class runs, because its layout calls updateGeometries, which needs
    // the new height.
    m_lineHeight = 0;
    QAbstractItemView::doItemsLayout();
}

int UniformListView::verticalOffset() const
{
    return verticalScrollBar()->value();
}

QModelIndex UniformListView::moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers)
{
    const int count = rows();
    if (count == 0)
        return {};
    const QModelIndex current = currentIndex();
    if (!current.isValid())
        return line(0);
    // At least one row, so the page keys still move in a view lower than a line.
    const int page = std::max(1, viewport()->height() / lineHeight());
    int row = current.row();
    switch (cursorAction) {
    case MoveUp:
    case MovePrevious:
        --row;
        break;
    case MoveDown:
    case MoveNext:
        ++row;
        break;
    case MovePageUp:
        row -= page;
        break;
    case MovePageDown:
        row += page;
        break;
    case MoveHome:
        row = 0;
        break;
    case MoveEnd:
        row = count - 1;
        break;
    case MoveLeft:
    case MoveRight:
        break;
    }
    // Moves past an end stop there: with ten rows and a page of 5, page down from row 8 gives 13,
    // cut to 9.
    return line(std::clamp(row, 0, count - 1));
}

void UniformListView::setSelection(const QRect &rect, QItemSelectionModel::SelectionFlags command)
{
    const QRect area = rect.normalized();
    QItemSelection selection;
    // A rectangle wholly above or below the lines selects nothing. Without this test rowsAcross
    // would clamp it to the first or last row and select that.
    if (rows() > 0 && area.bottom() >= 0 && area.top() + verticalOffset() < rows() * lineHeight()) {
        const auto [first, last] = rowsAcross(area.top(), area.bottom());
        selection.select(line(first), line(last));
    }
    // Sent even when empty, so a command that clears still clears the old selection.
    selectionModel()->select(selection, command);
}

QRegion UniformListView::visualRegionForSelection(const QItemSelection &selection) const
{
    QRegion region;
    const int height = lineHeight();
    for (const QItemSelectionRange &range : selection) {
        // Only the root's first column is drawn, so ranges elsewhere cover no pixels.
        if (range.parent() != rootIndex() || range.left() > 0)
            continue;
        const QRect lines(0, range.top() * height - verticalOffset(), viewport()->width(),
                          (range.bottom() - range.top() + 1) * height);
        region += lines.intersected(viewport()->rect());
    }
    return region;
}

void UniformListView::rowsInserted(const QModelIndex &parent, int start, int end)
{
    QAbstractItemView::rowsInserted(parent, start, end);
    // Delayed, so a run of inserts can share one layout.
    scheduleDelayedItemsLayout();
}

void UniformListView::rowsAboutToBeRemoved(const QModelIndex &parent, int start, int end)
{
    // Dropped while the row still exists and its number can be compared with the range.
    if (m_hovered.isValid() && m_hovered.parent() == parent && m_hovered.row() >= start && m_hovered.row() <= end)
        m_hovered = QPersistentModelIndex();
    // The layout scheduled after this runs later, when the model's row count is already the
    // smaller one.
    QAbstractItemView::rowsAboutToBeRemoved(parent, start, end);
    scheduleDelayedItemsLayout();
}

void UniformListView::updateGeometries()
{
    const int height = lineHeight();
    const int shown = viewport()->height();
    QScrollBar *bar = verticalScrollBar();
    bar->setSingleStep(height);
    bar->setPageStep(shown);
    // Ten lines of 20 in a view 120 high scroll from 0 to 80; when all the lines fit, the range is
    // 0 to 0.
    bar->setRange(0, std::max(0, rows() * height - shown));
    QAbstractItemView::updateGeometries();
}

void UniformListView::scrollContentsBy(int dx, int dy)
{
    // Shifts the pixels already painted, leaving only the uncovered strip for paintEvent.
    viewport()->scroll(dx, dy);
}

void UniformListView::paintEvent(QPaintEvent *event)
{
    if (rows() == 0)
        return;
    QPainter painter(viewport());
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    // Every row starts from this state again; otherwise one row's selected flag would carry over
    // to the next.
    const QStyle::State state = option.state;
    const QModelIndex current = currentIndex();
    const bool focus = (hasFocus() || viewport()->hasFocus()) && current.isValid();
    const QRect area = event->rect();
    const auto [first, last] = rowsAcross(area.top(), area.bottom());
    for (int row = first; row <= last; ++row) {
        const QModelIndex index = line(row);
        option.rect = visualRect(index);
        option.state = state;
        if (selectionModel() && selectionModel()->isSelected(index))
            option.state |= QStyle::State_Selected;
        // In a disabled view the rows keep the view's own disabled look, whatever their flags say.
        if (state & QStyle::State_Enabled) {
            const bool enabled = model()->flags(index) & Qt::ItemIsEnabled;
            option.state.setFlag(QStyle::State_Enabled, enabled);
            option.palette.setCurrentColorGroup(enabled ? QPalette::Normal : QPalette::Disabled);
        }
        option.state.setFlag(QStyle::State_HasFocus, focus && index == current);
        option.state.setFlag(QStyle::State_MouseOver, index == m_hovered);
        itemDelegateForIndex(index)->paint(&painter, option, index);
    }
}

bool UniformListView::viewportEvent(QEvent *event)
{
    // Which line the pointer is over, for drawing it so; the base class repaints it.
    switch (event->type()) {
    case QEvent::HoverEnter:
    case QEvent::HoverMove:
        m_hovered = indexAt(static_cast<QHoverEvent *>(event)->position().toPoint());
        break;
    case QEvent::HoverLeave:
        m_hovered = QPersistentModelIndex();
        break;
    default:
        break;
    }
    return QAbstractItemView::viewportEvent(event);
}

void UniformListView::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        scheduleDelayedItemsLayout();
    QAbstractItemView::changeEvent(event);
}
