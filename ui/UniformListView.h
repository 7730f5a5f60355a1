#pragma once

#include <QAbstractItemView>
#include <QPersistentModelIndex>

// A list of lines of one height (the first line's), one model row a line, in the root's
// first column. Where a line stands and which line is at a point are computed, never
// stored, so showing a model of a million rows, or a new one, costs what the visible
// lines cost, and scrollTo reaches any row at once. Lines are as wide as the view; a
// longer text is cut.
class UniformListView : public QAbstractItemView {
    Q_OBJECT
public:
    explicit UniformListView(QWidget *parent = nullptr);

    QRect visualRect(const QModelIndex &index) const override;
    void scrollTo(const QModelIndex &index, ScrollHint hint = EnsureVisible) override;
    QModelIndex indexAt(const QPoint &point) const override;
    void reset() override;
    void doItemsLayout() override;

protected:
    QModelIndex moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) override;
    int horizontalOffset() const override { return 0; }
    int verticalOffset() const override;
    bool isIndexHidden(const QModelIndex &) const override { return false; }
    void setSelection(const QRect &rect, QItemSelectionModel::SelectionFlags command) override;
    QRegion visualRegionForSelection(const QItemSelection &selection) const override;
    void rowsInserted(const QModelIndex &parent, int start, int end) override;
    void rowsAboutToBeRemoved(const QModelIndex &parent, int start, int end) override;
    void updateGeometries() override;
    void scrollContentsBy(int dx, int dy) override;
    void paintEvent(QPaintEvent *event) override;
    bool viewportEvent(QEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    int rows() const;
    int lineHeight() const;
    QModelIndex line(int row) const;
    // The rows whose lines cross viewport lines top to bottom, clamped to the list.
    std::pair<int, int> rowsAcross(int top, int bottom) const;

    mutable int m_lineHeight = 0; // 0: to be measured
    QPersistentModelIndex m_hovered;
};
