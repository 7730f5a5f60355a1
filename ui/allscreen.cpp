/*
 * Lends the main window's video to a full-screen dialog and hands it back on closing. The main
 * window calls AttachVideo before exec(); showing the view then hides the cursor and starts a 50
 * ms poll of the main window's tracking. A double-click and the poll both call close(), which
 * QDialog routes through done(), where the cursor and the picture are put back.
 */
#include "ui/allscreen.h"

#include "platform/Cursor.h"
#include "platform/ErrorBox.h"
#include "ui/HandlerConnection.h"
#include "ui/main.h"

#include <QGuiApplication>
#include <QPainter>
#include <QScreen>

Tshowfull *showfull = nullptr;

Tshowfull::Tshowfull(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint)
{
    ui.setupUi(this);
    QPalette face = palette();
    face.setColor(QPalette::Window, Qt::gray);
    setPalette(face);
    setAutoFillBackground(true);
    ui.pb->installEventFilter(this);

    Timer1.setInterval(50);
    connectHandler(&Timer1, &QTimer::timeout, this, &Tshowfull::Timer1Timer);

    // FormCreate: as large as the screen, and above the desktop's panels.
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        setGeometry(screen->geometry());
    setWindowState(Qt::WindowFullScreen);
    ui.pb->setGeometry(rect());
}

void Tshowfull::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    ui.pb->setGeometry(rect());
    // The picture keeps filling the view.
    mainform->followVideoArea(this, ui.pb->geometry());
}

void Tshowfull::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    guarded([this] { FormActivate(); });
    Timer1.start();
}

void Tshowfull::FormActivate()
{
    Cursor::hide();
}

void Tshowfull::AttachVideo()
{
    mainform->attachVideoTo(this, ui.pb->geometry());
}

void Tshowfull::Timer1Timer()
{
    if (!mainform->isTracking())
        close();
}

bool Tshowfull::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == ui.pb && event->type() == QEvent::MouseButtonDblClick) {
        guarded([this] { pbDblClick(); });
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void Tshowfull::pbDblClick()
{
    close();
}

void Tshowfull::done(int result)
{
    Timer1.stop();
    guarded([this] { FormClose(); });
    QDialog::done(result);
}

void Tshowfull::FormClose()
{
    Cursor::show();
    // Names the panel outright: this view is still visible here, so the main window's AttachVideo
    // would choose it again.
    mainform->AttachVideoToPanel();
}

void Tshowfull::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setPen(Qt::white);
    // drawRect's outline reaches one pixel past the given size, so a 1920 wide area is drawn as
    // 1919 to keep its right edge on screen.
    painter.drawRect(ui.pb->geometry().adjusted(0, 0, -1, -1));
}
