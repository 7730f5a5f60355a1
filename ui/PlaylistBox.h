#pragma once

#include <QListView>
#include <QStringList>

class QAbstractItemModel;
class QStringListModel;

// A list box of text lines, one entry a line. The lines live in one string list, so a
// playlist of 100,000 entries fills in one go. It may show other lines for a while (a
// search's results) while keeping its own.
class PlaylistBox : public QListView {
    Q_OBJECT
public:
    explicit PlaylistBox(QWidget *parent = nullptr);

    // Shows `lines` (owned elsewhere, e.g. the library's playlist) instead of its own.
    void showLines(QStringListModel *lines);
    // Shows `shown` until showLines() is called again; the reading functions read what
    // is shown, the editing ones edit the lines.
    void showFor(QAbstractItemModel *shown);

    int count() const;
    // The text of entry `row`; empty outside the list.
    QString text(int row) const;
    // The lines, whatever is shown.
    QStringList texts() const;

    void clear();
    void addItem(const QString &text);
    void addItems(const QStringList &texts);

    int currentRow() const;
    void setCurrentRow(int row);
    // The selected entry, or -1 when none is selected.
    int selectedRow() const;
    QRect entryRect(int row) const;

private:
    QStringListModel *m_lines;
};
