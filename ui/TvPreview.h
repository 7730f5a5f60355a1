#pragma once

#include <QImage>
#include <QTimer>
#include <QWidget>

#include <functional>

// The TV's picture, small, in the operator's video area: taken a few times a second
// while a song plays on the TV. Without a picture it draws nothing, so what lies below
// (the title art) shows.
class TvPreview : public QWidget {
public:
    static constexpr int PicturesPerSecond = 4;
    // `take`: the picture now, fitted into the size given; null when there is none.
    using Take = std::function<QImage(const QSize &)>;

    TvPreview(Take take, QWidget *parent = nullptr);
    void setRunning(bool running);
    bool hasPicture() const { return !m_picture.isNull(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void takePicture();

    Take m_take;
    QTimer m_timer;
    QImage m_picture;
};
