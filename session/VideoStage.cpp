#include "session/VideoStage.h"

#include "engine/MediaDevice.h"

VideoStage::VideoStage(MediaDevice &device) : m_device(device) {}

void VideoStage::setHome(const View &home)
{
    m_home = home;
    // A first video appears here, before a medium is attached anywhere.
    m_device.setDisplay(home.display);
}

void VideoStage::show(const View &view)
{
    m_shown.removeIf([&view](const View &shown) { return shown.display == view.display || !shown.display; });
    m_shown.append(view);
    attachTo(view);
}

void VideoStage::withdraw(const QWidget *display)
{
    const qsizetype before = m_shown.size();
    m_shown.removeIf([display](const View &view) { return view.display == display || !view.display; });
    if (m_shown.size() != before)
        attach();
}

void VideoStage::attach()
{
    if (const View *view = current())
        attachTo(*view);
}

void VideoStage::attachHome()
{
    if (m_home.display)
        attachTo(m_home);
}

void VideoStage::follow(const QWidget *display)
{
    if (!display || m_device.display() != display)
        return;
    const View *view = current();
    if (!view || view->display != display)
        return;
    // Moved within the display it is in already.
    m_device.setCoveredParts(view->covered ? view->covered() : QRegion());
    m_device.setDisplayArea(view->area());
}

QImage VideoStage::picture(const QSize &within) const
{
    const View *view = current();
    if (!view || !view->display || within.isEmpty())
        return {};
    // The window drawn there, with what its other widgets show over the video (the TV's
    // banner), at its own size, then made small in one smooth step.
    QWidget *window = view->display->window();
    const QRect area(view->display->mapTo(window, view->area().topLeft()), view->area().size());
    return window->grab(area).toImage().scaled(within, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

const VideoStage::View *VideoStage::current() const
{
    for (qsizetype i = m_shown.size() - 1; i >= 0; --i)
        if (m_shown[i].display)
            return &m_shown[i];
    return m_home.display ? &m_home : nullptr;
}

void VideoStage::attachTo(const View &view)
{
    m_device.setCoveredParts(view.covered ? view.covered() : QRegion());
    m_device.setDisplay(view.display);
    m_device.setDisplayArea(view.area());
}
