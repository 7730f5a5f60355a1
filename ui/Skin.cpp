/*
 * Sets the application's font and, if the resource opens, its style sheet.
 */
#include "ui/Skin.h"

#include <QApplication>
#include <QFile>
#include <QFont>

// Outside the namespace because Q_INIT_RESOURCE cannot be used inside one.
static void initResources()
{
    Q_INIT_RESOURCE(resources);
}

namespace Skin {
void apply(QApplication &app)
{
    initResources();
    QFont font(QStringLiteral("Noto Sans CJK SC"));
    font.setPixelSize(12);
    app.setFont(font);

    QFile sheet(QStringLiteral(":/style/blueglass.qss"));
    if (sheet.open(QIODevice::ReadOnly))
        app.setStyleSheet(QString::fromUtf8(sheet.readAll()));
}
} // namespace Skin
