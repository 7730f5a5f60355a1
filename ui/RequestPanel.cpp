/*
 * Shows the library's queue of requested songs with buttons to reorder, remove and clear them.
 * RequestLines reads the queue straight from the library and resets itself on requestsChanged, so
 * neither class holds a copy. Queue edits go through Library::changeRequests(), and onSelected()
 * picks a row again afterwards. Skipping, restarting, putting the list away and dropped files are
 * passed on as signals for the owner to act on.
 */
#include "ui/RequestPanel.h"

#include "core/SongRecord.h"
#include "desktop/ErrorBox.h"
#include "library/Library.h"
#include "ui/Drops.h"
#include "ui/SongLineDelegate.h"

#include <QAction>
#include <QDropEvent>
#include <QListView>
#include <QMenu>
#include <QPushButton>

RequestLines::RequestLines(const Library &library, QObject *parent)
    : QAbstractListModel(parent), m_library(library)
{
    // There are no rows of its own to update, so the reset is empty: it makes the view drop its
    // selection and read everything anew.
    connect(&library, &Library::requestsChanged, this, [this] {
        beginResetModel();
        endResetModel();
    });
}

int RequestLines::rowCount(const QModelIndex &parent) const
{
    // A flat list: an entry has no children, so a valid parent has no rows.
    return parent.isValid() ? 0 : int(m_library.requestedSongs().size());
}

QVariant RequestLines::data(const QModelIndex &index, int role) const
{
    const QList<QueuedSong> &songs = m_library.requestedSongs();
    // Rows are checked against the queue as it is now, and roles other than the three handled here
    // get an empty value.
    if (index.parent().isValid() || index.row() < 0 || index.row() >= songs.size()
        || (role != Qt::DisplayRole && role != Qt::ToolTipRole && role != SongLineDelegate::ItemNumberRole))
        return {};
    const QueuedSong &song = songs.at(index.row());
    // A request whose song is no longer stored has no number to give, and its line below says that
    // it was deleted.
    if (role == SongLineDelegate::ItemNumberRole)
        return song.stored ? song.itemNumber : QString();
    if (!song.stored)
        return QStringLiteral("%1. （已从歌曲库删除）").arg(index.row() + 1);
    // As a singer reads it, with who asked when a name came with the request; the song's
    // number on hover.
    QString line = QStringLiteral("%1. %2").arg(index.row() + 1).arg(SongRules::songLine(song.name, song.singer));
    if (!song.by.isEmpty())
        line += QStringLiteral("（%1）").arg(song.by);
    return role == Qt::DisplayRole ? line : QStringLiteral("%1\n编号 %2").arg(line, song.itemNumber);
}

namespace {
constexpr int ButtonHeight = 20;
constexpr int ButtonsPerRow = 4;
constexpr int Spacing = 2;
} // namespace

RequestPanel::RequestPanel(Library &library, QWidget *parent)
    : QWidget(parent), m_library(library), m_lines(library), m_list(new QListView(this))
{
    setAcceptDrops(true);
    m_list->setObjectName(QStringLiteral("requestList"));
    m_list->setModel(&m_lines);
    m_list->setItemDelegate(new SongLineDelegate(m_list));
    m_list->setUniformItemSizes(true);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_list, &QWidget::customContextMenuRequested, this, &RequestPanel::showMenu);

    // Builds the operation for one step up (-1) or down (1). It returns the row the request should
    // now be in, so the selection follows the song.
    const auto moved = [](int by) {
        return [by](RequestQueue &queue, int position) {
            by < 0 ? queue.moveUp(position) : queue.moveDown(position);
            return position + by;
        };
    };
    addButton(QStringLiteral("优先"), "bPriority", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Up), [this] {
        onSelected([](RequestQueue &queue, int position) {
            queue.prioritize(position);
            // The request goes to the front, and the selection goes with it to row 0.
            return 0;
        });
    });
    addButton(QStringLiteral("上移"), "bUp", QKeySequence(Qt::CTRL | Qt::Key_Up), [=, this] { onSelected(moved(-1)); });
    addButton(QStringLiteral("下移"), "bDown", QKeySequence(Qt::CTRL | Qt::Key_Down),
              [=, this] { onSelected(moved(1)); });
    addButton(QStringLiteral("删除"), "bRemove", QKeySequence(Qt::Key_Delete), [this] {
        onSelected([](RequestQueue &queue, int position) {
            queue.remove(position);
            // The row number stays, so the request behind the removed one is selected next and
            // pressing Delete again removes that one.
            return position;
        });
    });
    // Clearing needs no selected request, so it does not go through onSelected().
    addButton(QStringLiteral("清空"), "bClear", QKeySequence(Qt::SHIFT | Qt::Key_Delete),
              [this] { m_library.changeRequests([](RequestQueue &queue) { queue.clear(); }); });
    addButton(QStringLiteral("切歌"), "bSkip", {}, [this] { emit skipAsked(); });
    addButton(QStringLiteral("重唱"), "bAgain", {}, [this] { emit restartAsked(); });
    // Escape on the list puts the queue away, as it puts a search away.
    auto *putAway = new QAction(this);
    // Limited to the list having the focus, so Escape keeps its meaning elsewhere in the window.
    putAway->setShortcut(QKeySequence(Qt::Key_Escape));
    putAway->setShortcutContext(Qt::WidgetShortcut);
    connect(putAway, &QAction::triggered, this, &RequestPanel::putAwayAsked);
    m_list->addAction(putAway);
    // All buttons must exist by now, since the number of rows is worked out from m_buttons.
    layOut();
}

void RequestPanel::addButton(const QString &caption, const char *name, const QKeySequence &keys,
                                     const std::function<void()> &operation)
{
    auto *button = new QPushButton(caption, this);
    button->setObjectName(QLatin1String(name));
    // A click leaves the keyboard focus on the list, so its shortcuts go on working.
    button->setFocusPolicy(Qt::NoFocus);
    // The operation is captured by value: the reference passed in may be to a temporary that is
    // gone once addButton() returns.
    connect(button, &QPushButton::clicked, this, [operation] { guarded(operation); });
    m_buttons.append(button);
    // The same operation on the list's context menu, and on its key while the list has
    // the focus.
    auto *action = new QAction(caption, this);
    action->setShortcut(keys);
    action->setShortcutContext(Qt::WidgetShortcut);
    connect(action, &QAction::triggered, this, [operation] { guarded(operation); });
    m_list->addAction(action);
    m_actions.append(action);
}

int RequestPanel::selectedRequest() const
{
    const QModelIndexList selected = m_list->selectionModel()->selectedIndexes();
    return selected.isEmpty() ? -1 : selected.first().row();
}

void RequestPanel::selectRequest(int position)
{
    m_list->setCurrentIndex(m_lines.index(position));
}

// Runs an operation on the selected request; with none selected it does nothing. The operation
// gets the queue and the position, and returns the row to select afterwards.
void RequestPanel::onSelected(const std::function<int(RequestQueue &, int)> &operation)
{
    const int position = selectedRequest();
    if (position < 0)
        return;
    int selectedAfter = position;
    // The change resets the model and with it the selection, so the wanted row is kept in a local
    // variable until the call is over.
    m_library.changeRequests([&](RequestQueue &queue) { selectedAfter = operation(queue, position); });
    // The upper limit is the last row left. Removing row 4 of 5 asks for row 4 again and gets row
    // 3; removing the only request gives -1, an invalid index, and nothing is selected.
    selectRequest(std::min(selectedAfter, m_lines.rowCount() - 1));
}

void RequestPanel::showMenu(const QPoint &at)
{
    // The menu lives just for this call, as exec() waits until it closes. The actions belong to
    // the panel and outlast it.
    QMenu menu(this);
    menu.addActions(m_actions);
    menu.exec(m_list->viewport()->mapToGlobal(at));
}

void RequestPanel::dragEnterEvent(QDragEnterEvent *event)
{
    welcomeLocalFiles(event);
}

void RequestPanel::dragMoveEvent(QDragMoveEvent *event)
{
    welcomeLocalFiles(event);
}

void RequestPanel::dropEvent(QDropEvent *event)
{
    const QStringList files = takeDroppedFiles(event);
    // A drop that yields no files is not announced.
    if (files.isEmpty())
        return;
    emit filesDropped(files);
}

void RequestPanel::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layOut();
}

// The list over the panel, two rows of buttons under it.
void RequestPanel::layOut()
{
    // Rounds up: 7 buttons at 4 a row give (7 + 3) / 4 = 2 rows.
    const int rows = int((m_buttons.size() + ButtonsPerRow - 1) / ButtonsPerRow);
    // Each row takes 22 pixels with its gap. At a height of 300, two rows start at 256 and the
    // list above is 254 high.
    const int buttonsTop = height() - rows * (ButtonHeight + Spacing);
    m_list->setGeometry(0, 0, width(), buttonsTop - Spacing);
    for (int i = 0; i < m_buttons.size(); ++i) {
        const int row = i / ButtonsPerRow;
        // The last row may be shorter, and its buttons share the full width. At a width of 200 the
        // four in the first row are (200 - 6) / 4 = 48 wide, and the three in the second (200 - 4)
        // / 3 = 65.
        const int inRow = std::min<int>(ButtonsPerRow, int(m_buttons.size()) - row * ButtonsPerRow);
        const int width = (this->width() - (inRow - 1) * Spacing) / inRow;
        m_buttons[i]->setGeometry((i % ButtonsPerRow) * (width + Spacing), buttonsTop + row * (ButtonHeight + Spacing),
                                  width, ButtonHeight);
    }
}
