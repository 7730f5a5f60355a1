#pragma once

#include <QLabel>
#include <QUrl>

// A link label: blue, red while the mouse is over it, a hand cursor, and a click
// hands its URL to the desktop.
class UrlLabel : public QLabel {
    Q_OBJECT
public:
    explicit UrlLabel(QWidget *parent = nullptr);

    QUrl url() const { return m_url; }
    void setUrl(const QUrl &url) { m_url = url; }

protected:
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void setLinkColor(const QColor &color);

    QUrl m_url;
};
