#pragma once

#include "desktop/ErrorBox.h"

#include <QObject>

// Connects `signal` of `sender` to a window's event handler. The handler runs guarded,
// so what it throws reaches the error box; `after`, when given, runs once it is done,
// whatever it threw.
template <typename Sender, typename Signal, typename Window, typename After = std::nullptr_t>
void connectHandler(Sender *sender, Signal signal, Window *window, void (Window::*handler)(),
                    After after = nullptr)
{
    QObject::connect(sender, signal, window, [window, handler, after] {
        guarded([window, handler] { (window->*handler)(); });
        if constexpr (!std::is_same_v<After, std::nullptr_t>)
            after();
    });
}
