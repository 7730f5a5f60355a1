#pragma once

#include <QWidget>

class QPropertyAnimation;

// A side panel that shows only its 10-pixel bar until the mouse is over it, then
// slides out to its full width, and slides back when the mouse leaves. A drag over it
// brings it out too, so what it holds can take a drop.
class SideChannel : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QString caption READ caption WRITE setCaption)
    Q_PROPERTY(int openWidth READ openWidth WRITE setOpenWidth)
public:
    static constexpr int BarWidth = 10;
    static constexpr int HeaderHeight = 22;
    static constexpr int SlideMs = 150;

    explicit SideChannel(QWidget *parent = nullptr);

    QString caption() const { return m_caption; }
    void setCaption(const QString &caption);

    // The width when slid out (the layout's width); the panel starts slid in.
    int expandedWidth() const { return m_expandedWidth; }
    void setExpandedWidth(int width);

    bool isExpanded() const { return m_expanded; }

    // Held: stays out whatever the mouse does (someone is typing in it); let go, it
    // slides back unless the mouse is over it.
    void setHeld(bool held);
    bool isHeld() const { return m_held; }

    int openWidth() const { return width(); }
    void setOpenWidth(int width);

protected:
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void slideOut();
    void slideIn();
    void slideTo(int width);

    QString m_caption;
    int m_expandedWidth = 210;
    bool m_expanded = false;
    bool m_held = false;
    QPropertyAnimation *m_slide;
};
