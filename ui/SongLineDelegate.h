#pragma once

#include <QStyledItemDelegate>

// Lines of songs as a singer reads them ("歌名 — 歌手"), with the song's item number in a
// small column of its own at the right, so numbers stand under each other and a long
// title is cut before the number, never the number itself. A line without a number
// (ItemNumberRole empty) is drawn as any list line.
class SongLineDelegate : public QStyledItemDelegate {
public:
    static constexpr int ItemNumberRole = Qt::UserRole + 1;

    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
};
