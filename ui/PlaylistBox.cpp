/*
 * A list view that works on two things: m_lines, the column of text it edits, and model(),
 * whatever is shown at the moment. They are the same until showFor() puts another model on view,
 * and showLines() brings them together again. Row numbers given to count(), text() and the
 * selection functions refer to the shown model.
 */
#include "ui/PlaylistBox.h"

#include "library/PlaylistColumn.h"
#include "ui/SongLineDelegate.h"

#include <QItemSelectionModel>

PlaylistBox::PlaylistBox(QWidget *parent)
    : UniformListView(parent)
    , m_lines(new PlaylistColumn(PlaylistColumn::Field::Name, this))
{
    setModel(m_lines);
    // The playlist's lines are drawn as they always were; a search's results have numbers.
    setItemDelegate(new SongLineDelegate(this));
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::SingleSelection);
}

void PlaylistBox::showLines(PlaylistColumn *lines)
{
    m_lines = lines;
    showFor(lines);
}

void PlaylistBox::showFor(QAbstractItemModel *shown)
{
    // A new model brings a new selection model; the old one would stay, one per switch.
    QItemSelectionModel *old = selectionModel();
    setModel(shown);
    // Setting the model already on view keeps its selection model, which must then not be deleted.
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

int PlaylistBox::indexOf(const QString &text) const
{
    // The result is a row of m_lines, so it fits setCurrentRow() only while those lines are the
    // ones shown.
    return m_lines->indexOf(text);
}

void PlaylistBox::clear()
{
    m_lines->clear();
}

void PlaylistBox::addItem(const QString &text)
{
    addItems({text});
}

void PlaylistBox::addItems(const QStringList &texts)
{
    m_lines->append(texts);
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
