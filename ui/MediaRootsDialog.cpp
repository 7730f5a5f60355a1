/*
 * Edits a table of root names and local folders and stores the result in the room settings. The
 * constructor fills one row per given root; from then on the table cells hold the working state,
 * and the add and remove buttons change just those cells. accept() turns the rows back into a
 * MediaRoots, saves it and closes the dialog, while cancelling leaves both the settings and
 * m_accepted as they were.
 */
#include "ui/MediaRootsDialog.h"

#include "core/AppError.h"
#include "desktop/Dialogs.h"
#include "desktop/ErrorBox.h"
#include "desktop/RoomSettings.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

MediaRootsDialog::MediaRootsDialog(const MediaRoots &roots, QWidget *parent)
    : QDialog(parent), m_table(new QTableWidget(0, 2, this))
{
    setWindowTitle(QStringLiteral("媒体根目录"));
    auto *note = new QLabel(QStringLiteral("歌曲服务器的目录在本房间挂载的位置。添加到根目录下的歌曲按根名记入歌曲库，"
                                           "每个房间经自己的挂载点找到它们。"),
                            this);
    note->setWordWrap(true);
    m_table->setObjectName(QStringLiteral("roots"));
    m_table->setHorizontalHeaderLabels({QStringLiteral("根名"), QStringLiteral("本机目录")});
    m_table->horizontalHeader()->setStretchLastSection(true);
    m_table->verticalHeader()->hide();
    for (const MediaRoots::Root &root : roots.roots())
        addRow(root.name, root.mount);

    auto *add = new QPushButton(QStringLiteral("添加…"), this);
    add->setObjectName(QStringLiteral("addRoot"));
    connect(add, &QPushButton::clicked, this, [this] {
        const QString folder = Dialogs::current().chooseDirectory(this, QStringLiteral("请选择根目录在本机的位置："));
        // An empty answer adds no row. Otherwise the folder's last part is proposed as the name,
        // so /mnt/ktv gives a row named "ktv", which can still be edited in its cell.
        if (!folder.isEmpty())
            addRow(QDir(folder).dirName(), folder);
    });
    auto *remove = new QPushButton(QStringLiteral("删除"), this);
    remove->setObjectName(QStringLiteral("removeRoot"));
    connect(remove, &QPushButton::clicked, this, [this] {
        // currentRow() is -1 while no cell is current, and then nothing is removed.
        if (m_table->currentRow() >= 0)
            m_table->removeRow(m_table->currentRow());
    });
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("确定"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("取消"));
    connect(buttons, &QDialogButtonBox::accepted, this, &MediaRootsDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &MediaRootsDialog::reject);

    auto *rowButtons = new QHBoxLayout;
    rowButtons->addWidget(add);
    rowButtons->addWidget(remove);
    rowButtons->addStretch();
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(note);
    layout->addWidget(m_table);
    layout->addLayout(rowButtons);
    layout->addWidget(buttons);
    resize(460, 280);
}

void MediaRootsDialog::addRow(const QString &name, const QString &mount)
{
    const int row = m_table->rowCount();
    m_table->insertRow(row);
    m_table->setItem(row, 0, new QTableWidgetItem(name));
    m_table->setItem(row, 1, new QTableWidgetItem(mount));
}

// The order matters: check the rows, save, then remember and close. A bad row or a failed save
// returns before QDialog::accept(), so the dialog stays open with the user's entries in place.
void MediaRootsDialog::accept()
{
    MediaRoots roots;
    for (int row = 0; row < m_table->rowCount(); ++row) {
        // A cell without an item yields a null pointer; it is read as empty text and goes through
        // the same check as typed text.
        const QString name = m_table->item(row, 0) ? m_table->item(row, 0)->text() : QString();
        const QString mount = m_table->item(row, 1) ? m_table->item(row, 1)->text() : QString();
        if (!roots.add(name, mount)) {
            // The dialog stays open on the line to mend.
            m_table->setCurrentCell(row, 0);
            ErrorBox::show(QStringLiteral("第 %1 行无效：根名不能为空，也不能含有 / 或 =；本机目录须是绝对路径").arg(row + 1));
            return;
        }
    }
    // Starts from the loaded settings and replaces just the roots, so the object being saved keeps
    // its other loaded values.
    RoomSettings room = RoomSettings::load();
    room.mediaRoots = roots;
    try {
        room.saveMediaRoots();
    } catch (const AppError &error) {
        ErrorBox::show(error.message());
        return;
    }
    // Set after the save has gone through, so roots() does not report rows that were not stored.
    m_accepted = roots;
    QDialog::accept();
}
