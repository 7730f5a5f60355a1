#pragma once

#include <QObject>

class QWidget;

// Keeps a child's distances to the chosen edges of its parent as laid out at design
// size: anchored to left and right it stretches, to right only it moves; likewise
// for top and bottom. Edges not named keep the child's size and its left/top offset.
class EdgeAnchors : public QObject {
    Q_OBJECT
public:
    static void pin(QWidget *child, Qt::Edges edges);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    EdgeAnchors(QWidget *child, Qt::Edges edges);
    void follow();

    QWidget *m_child;
    Qt::Edges m_edges;
    int m_left, m_top, m_right, m_bottom;
};
