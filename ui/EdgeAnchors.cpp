/*
 * Records a child's margins once, when it is pinned, and from then on recomputes its geometry
 * whenever the parent is resized.
 */
#include "ui/EdgeAnchors.h"

#include <QEvent>
#include <QWidget>

EdgeAnchors::EdgeAnchors(QWidget *child, Qt::Edges edges)
    : QObject(child)
    , m_child(child)
    , m_edges(edges)
{
    QWidget *parent = child->parentWidget();
    const QRect g = child->geometry();
    m_left = g.left();
    m_top = g.top();
    // x + width is used because QRect::right() is one less. In a parent 400 wide, a child at 300
    // with width 80 has margin 20; at 500, right-anchored only, it moves to 400.
    m_right = parent->width() - (g.x() + g.width());
    m_bottom = parent->height() - (g.y() + g.height());
    parent->installEventFilter(this);
}

void EdgeAnchors::pin(QWidget *child, Qt::Edges edges)
{
    // The child owns the anchor, which is deleted with it.
    new EdgeAnchors(child, edges);
}

bool EdgeAnchors::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_child->parentWidget() && event->type() == QEvent::Resize)
        follow();
    return false;
}

void EdgeAnchors::follow()
{
    const QWidget *parent = m_child->parentWidget();
    QRect g = m_child->geometry();
    if (m_edges & Qt::RightEdge) {
        if (m_edges & Qt::LeftEdge)
            g.setWidth(parent->width() - m_left - m_right);
        else
            g.moveLeft(parent->width() - m_right - g.width());
    }
    if (m_edges & Qt::BottomEdge) {
        if (m_edges & Qt::TopEdge)
            g.setHeight(parent->height() - m_top - m_bottom);
        else
            g.moveTop(parent->height() - m_bottom - g.height());
    }
    m_child->setGeometry(g);
}
