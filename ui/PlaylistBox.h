#pragma once

#include "ui/UniformListView.h"

#include <QStringList>

class QAbstractItemModel;
class PlaylistColumn;

// A list box of text lines, one entry a line: a column of the library's rows, read as
// they are shown, so a playlist of a million entries costs no string a line. It may show
// other lines for a while (a search's results) while keeping its own.
class PlaylistBox : public UniformListView {
    Q_OBJECT
public:
    explicit PlaylistBox(QWidget *parent = nullptr);

    // Shows `lines` (owned elsewhere, e.g. the library's playlist) instead of its own.
    void showLines(PlaylistColumn *lines);
    // Shows `shown` until showLines() is called again; the reading functions read what
    // is shown, the editing ones edit the lines.
    void showFor(QAbstractItemModel *shown);

    int count() const;
    // The text of entry `row`; empty outside the list.
    QString text(int row) const;
    // Which of the lines (not of what is shown instead) is `text`; -1 when none is.
    int indexOf(const QString &text) const;

    void clear();
    void addItem(const QString &text);
    void addItems(const QStringList &texts);

    void setCurrentRow(int row);
    // The selected entry, or -1 when none is selected.
    int selectedRow() const;
    QRect entryRect(int row) const;

private:
    PlaylistColumn *m_lines;
};
