#include "ui/PlaylistBox.h"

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
    setModel(lines);
}

int PlaylistBox::count() const
{
    return m_lines->rowCount();
}

QString PlaylistBox::text(int row) const
{
    return m_lines->index(row).data().toString();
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
    if (count() == 0) {
        m_lines->setStringList(texts);
        return;
    }
    const int first = count();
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
    setCurrentIndex(m_lines->index(row));
}

int PlaylistBox::selectedRow() const
{
    const QModelIndexList selected = selectionModel()->selectedIndexes();
    return selected.isEmpty() ? -1 : selected.first().row();
}

QRect PlaylistBox::entryRect(int row) const
{
    return visualRect(m_lines->index(row));
}
