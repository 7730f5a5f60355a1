#pragma once

#include "core/MediaRoots.h"

#include <QDialog>

class QTableWidget;

// 媒体根目录: where this room mounts each root of the song server ("歌库" at /mnt/ktv).
// Songs added under a root's folder are stored by the root's name, so every room finds
// them through its own mount. Accepted, the roots are saved in room.ini and put in force.
class MediaRootsDialog : public QDialog {
    Q_OBJECT
public:
    explicit MediaRootsDialog(const MediaRoots &roots, QWidget *parent = nullptr);

    // The roots as accepted.
    const MediaRoots &roots() const { return m_accepted; }
    void accept() override;

private:
    void addRow(const QString &name, const QString &mount);

    QTableWidget *m_table;
    MediaRoots m_accepted;
};
