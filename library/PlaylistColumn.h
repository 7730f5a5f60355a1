#pragma once

#include "core/LibraryChanges.h"
#include "core/SongRows.h"

#include <QAbstractListModel>
#include <QStringList>

// One column of the library's rows (the names or the paths) as a list model, read from
// the rows themselves rather than from a string list of its own. A list filled by hand
// (without a library) holds rows of no record.
class PlaylistColumn : public QAbstractListModel {
    Q_OBJECT
public:
    enum class Field { Name, Path };
    explicit PlaylistColumn(Field field, QObject *parent = nullptr);

    // Shows `rows` where they are, without a copy of its own; their owner changes them
    // only between aboutToTake(step) and stepTaken(step), so views keep their place.
    void follow(const SongRows *rows);
    void aboutToTake(const PlaylistEdit &step);
    void stepTaken(const PlaylistEdit &step);
    const SongRows &rows() const { return *m_rows; }

    // Empty outside the list.
    QString text(int row) const;
    // -1 when no line is `text`.
    int indexOf(QStringView text) const;
    // Every line as a string of its own: for small lists.
    QStringList stringList() const;

    void append(const QStringList &lines);
    void clear();

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

private:
    QString line(qsizetype row) const;

    Field m_field;
    SongRows m_own;
    const SongRows *m_rows = &m_own;
};
