/*
 * Shows an error text in a modal box, or hands it to a replacement presenter if one is set; both
 * get the text after errorBoxText has worked on it.
 */
#include "desktop/ErrorBox.h"

#include "core/ErrorText.h"

#include <QApplication>
#include <QMessageBox>

namespace ErrorBox {

static Presenter &presenter()
{
    static Presenter current;
    return current;
}

void setPresenter(Presenter replacement)
{
    presenter() = std::move(replacement);
}

void show(const QString &message)
{
    const QString text = errorBoxText(message);
    if (presenter()) {
        presenter()(text);
        return;
    }
    // Without an active window the box has no parent.
    QMessageBox box(QMessageBox::Critical, QApplication::applicationName(), text,
                    QMessageBox::Ok, QApplication::activeWindow());
    box.exec();
}

} // namespace ErrorBox
