/*
 * Polls a callback for pictures while running and paints the latest one centred on black; stopping
 * drops the picture and repaints.
 */
#include "ui/TvPreview.h"

#include <QPainter>

TvPreview::TvPreview(Take take, QWidget *parent) : QWidget(parent), m_take(std::move(take))
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    m_timer.setInterval(1000 / PicturesPerSecond);
    connect(&m_timer, &QTimer::timeout, this, &TvPreview::takePicture);
}

void TvPreview::setRunning(bool running)
{
    if (running) {
        m_timer.start();
        // The timer first fires after 250 ms, so one picture is taken at once.
        takePicture();
        return;
    }
    m_timer.stop();
    m_picture = QImage();
    update();
}

void TvPreview::takePicture()
{
    // The main window minimized or covered: nobody looks.
    if (!isVisible() || window()->isMinimized())
        return;
    m_picture = m_take(size());
    update();
}

void TvPreview::paintEvent(QPaintEvent *)
{
    if (m_picture.isNull())
        return;
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    // A 1600x900 picture in a 400x300 widget becomes 400x225, drawn 37 pixels down.
    const QSize fitted = m_picture.size().scaled(size(), Qt::KeepAspectRatio);
    painter.drawImage(QRect(QPoint((width() - fitted.width()) / 2, (height() - fitted.height()) / 2), fitted), m_picture);
}
