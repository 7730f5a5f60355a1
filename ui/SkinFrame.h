#pragma once

#include <QColor>
#include <QPoint>
#include <QWidget>

class QToolButton;

// The skinned window frame: covers its window, draws the face, a one-pixel border and
// its own title bar (caption and close button, no icon), rounds the window's corners
// and lets the title bar move the window. The window itself is frameless.
class SkinFrame : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QString caption READ caption WRITE setCaption)
public:
    static constexpr int TitleBarHeight = 30;
    static constexpr int CornerRadius = 11;
    static constexpr int BorderWidth = 1;

    explicit SkinFrame(QWidget *parent = nullptr);

    QString caption() const { return m_caption; }
    void setCaption(const QString &caption);

    void setFaceColor(const QColor &color);
    QColor faceColor() const { return m_face; }

    QToolButton *closeButton() const { return m_closeButton; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    bool event(QEvent *event) override;

private:
    bool onTitleBar(const QPoint &pos) const;
    void roundWindowCorners();

    QString m_caption;
    QColor m_face{0xE7, 0xE7, 0xE7};
    QToolButton *m_closeButton;
    QPoint m_dragOffset;
    bool m_dragging = false;
};
