#pragma once

// Watches one pixel of the screen from its own display connection and tells when it
// first shows a given colour, so "the frame is on screen" is judged the same way for the
// player and for the mpv command. It reads the root window: Qt may replace a top-level's
// native window when the first OpenGL widget enters it.

#include <QColor>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

class ScreenColourProbe {
public:
    using Clock = std::chrono::steady_clock;

    ScreenColourProbe()
        : m_display(XOpenDisplay(nullptr))
    {
    }
    ~ScreenColourProbe()
    {
        stop();
        if (m_display)
            XCloseDisplay(m_display);
    }
    ScreenColourProbe(const ScreenColourProbe &) = delete;
    ScreenColourProbe &operator=(const ScreenColourProbe &) = delete;

    Display *display() const { return m_display; }

    // Whether the screen pixel at (x, y) shows colour now (each channel within 24,
    // enough for the colour conversion of a decoded frame).
    bool shows(int x, int y, const QColor &colour) const
    {
        XImage *image = XGetImage(m_display, DefaultRootWindow(m_display), x, y, 1, 1, AllPlanes, ZPixmap);
        if (!image)
            return false;
        const unsigned long pixel = XGetPixel(image, 0, 0);
        XDestroyImage(image);
        const int r = int((pixel >> 16) & 0xff), g = int((pixel >> 8) & 0xff), b = int(pixel & 0xff);
        return std::abs(r - colour.red()) <= 24 && std::abs(g - colour.green()) <= 24
               && std::abs(b - colour.blue()) <= 24;
    }

    // Polls in a thread of its own (the GUI thread must stay free to draw the frame).
    void start(int x, int y, const QColor &colour)
    {
        stop();
        m_seen = false;
        m_running = true;
        m_thread = std::thread([=, this] {
            while (m_running) {
                if (shows(x, y, colour)) {
                    m_seenAt = Clock::now();
                    m_seen = true;
                    return;
                }
                std::this_thread::sleep_for(std::chrono::microseconds(500));
            }
        });
    }
    bool seen() const { return m_seen; }
    Clock::time_point seenAt() const { return m_seenAt; }
    void stop()
    {
        m_running = false;
        if (m_thread.joinable())
            m_thread.join();
    }

private:
    Display *m_display;
    std::thread m_thread;
    std::atomic<bool> m_running{false};
    std::atomic<bool> m_seen{false};
    Clock::time_point m_seenAt;
};
