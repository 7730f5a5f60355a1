#include "ui/PlaylistBox.h"

#include <QItemSelectionModel>
#include <QStringListModel>

PlaylistBox::PlaylistBox(QWidget *parent)
    : QListView(parent)
    , m_lines(new QStringListModel(this))
{
    setModel(m_lines);
    setUniformItemSizes(true);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::SingleSelection);
}

void PlaylistBox::showLines(QStringListModel *lines)
{
    m_lines = lines;
    showFor(lines);
}

void PlaylistBox::showFor(QAbstractItemModel *shown)
{
    // A new model brings a new selection model; the old one would stay, one per switch.
    QItemSelectionModel *old = selectionModel();
    setModel(shown);
    if (old != selectionModel())
        delete old;
}

int PlaylistBox::count() const
{
    return model()->rowCount();
}

QString PlaylistBox::text(int row) const
{
    return model()->index(row, 0).data().toString();
}

QStringList PlaylistBox::texts() const
{
    return m_lines->stringList();
}

void PlaylistBox::clear()
{
    m_lines->setStringList({});
}

void PlaylistBox::addItem(const QString &text)
{
    addItems({text});
}

void PlaylistBox::addItems(const QStringList &texts)
{
    const int first = m_lines->rowCount();
    if (first == 0) {
        m_lines->setStringList(texts);
        return;
    }
    m_lines->insertRows(first, int(texts.size()));
    for (int i = 0; i < texts.size(); ++i)
        m_lines->setData(m_lines->index(first + i), texts[i]);
}

int PlaylistBox::currentRow() const
{
    return currentIndex().isValid() ? currentIndex().row() : -1;
}

void PlaylistBox::setCurrentRow(int row)
{
    setCurrentIndex(model()->index(row, 0));
}

int PlaylistBox::selectedRow() const
{
    const QModelIndexList selected = selectionModel()->selectedIndexes();
    return selected.isEmpty() ? -1 : selected.first().row();
}

QRect PlaylistBox::entryRect(int row) const
{
    return visualRect(model()->index(row, 0));
}
