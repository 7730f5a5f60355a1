#include "ui/allscreen.h"

#include <QGuiApplication>
#include <QScreen>

Tshowfull *showfull = nullptr;

Tshowfull::Tshowfull(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint)
{
    setWindowTitle(QStringLiteral("全屏播放（双击退出）"));
    QPalette face = palette();
    face.setColor(QPalette::Window, Qt::gray);
    setPalette(face);
    setAutoFillBackground(true);
    // FormCreate: as large as the screen.
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        resize(screen->size());
}
