#pragma once

#include "core/AppError.h"

#include <QString>
#include <exception>
#include <functional>

// The application's default error box: titled with the application title, error icon,
// one OK button, the message with the full-stop rule.
namespace ErrorBox {

void show(const QString &message);

// Tests replace the modal box with a recorder; an empty function restores the box.
using Presenter = std::function<void(const QString &shownText)>;
void setPresenter(Presenter presenter);

} // namespace ErrorBox

// Runs an event handler's body; what it does not catch goes to the error box, so no
// exception ever crosses a Qt frame.
template <typename Body>
void guarded(Body &&body) noexcept
{
    try {
        body();
    } catch (const AppError &error) {
        ErrorBox::show(error.message());
    } catch (const std::exception &error) {
        ErrorBox::show(QString::fromLocal8Bit(error.what()));
    } catch (...) {
        ErrorBox::show(QStringLiteral("未知错误"));
    }
}
