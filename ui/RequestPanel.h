#pragma once

#include <QAbstractListModel>
#include <QWidget>

#include <functional>

class Library;
class QListView;
class QPushButton;
class RequestQueue;

// The request queue as lines: "1. 00123 月亮代表我的心 - 邓丽君", in queue order.
class RequestLines : public QAbstractListModel {
public:
    explicit RequestLines(const Library &library, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

private:
    const Library &m_library;
};

// 已点歌曲 in the side panel: the requests in the order they are to be sung, and what
// can be done with them, as buttons under the list, on its context menu and on keys:
// 优先 (Ctrl+Shift+Up), 上移 (Ctrl+Up), 下移 (Ctrl+Down), 删除 (Delete), 清空
// (Shift+Delete), and for the song that plays 切歌 and 重唱, which the main window
// carries out.
class RequestPanel : public QWidget {
    Q_OBJECT
public:
    explicit RequestPanel(Library &library, QWidget *parent = nullptr);

    // The request selected in the list; -1 when none is.
    int selectedRequest() const;
    void selectRequest(int position);

signals:
    void skipAsked();    // 切歌
    void restartAsked(); // 重唱
    void putAwayAsked(); // Escape
    // Local files dropped on the queue, to be requested.
    void filesDropped(const QStringList &files);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    void addButton(const QString &caption, const char *name, const QKeySequence &keys,
                           const std::function<void()> &operation);
    // Runs an operation on the selected request and keeps the selection on it.
    void onSelected(const std::function<int(RequestQueue &, int position)> &operation);
    void showMenu(const QPoint &at);
    void layOut();

    Library &m_library;
    RequestLines m_lines;
    QListView *m_list;
    QList<QPushButton *> m_buttons;
    QList<QAction *> m_actions;
};
