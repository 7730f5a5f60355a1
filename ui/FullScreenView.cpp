/*
 * Shows the video in a window over the whole screen and hides the mouse cursor while it is open.
 * Showing hides the cursor; every change of the session's tracking, and one check queued after
 * showing, closes the view if playback has stopped. Closing goes through done(), which restores
 * the cursor and withdraws the view from the stage.
 */
#include "ui/FullScreenView.h"

#include "desktop/Cursor.h"
#include "desktop/ErrorBox.h"
#include "session/PlaybackSession.h"
#include "ui/HandlerConnection.h"

#include <QGuiApplication>
#include <QPainter>
#include <QScreen>

Tshowfull *showfull = nullptr;

Tshowfull::Tshowfull(PlaybackSession &session, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint), m_session(session)
{
    ui.setupUi(this);
    QPalette face = palette();
    face.setColor(QPalette::Window, Qt::gray);
    setPalette(face);
    setAutoFillBackground(true);
    ui.pb->installEventFilter(this);

    // Told when playback stops, instead of asking.
    connect(&m_session, &PlaybackSession::trackingChanged, this, [this] {
        // Tracking changes also arrive while the view is hidden; those are ignored.
        if (isVisible())
            guarded([this] { Timer1Timer(); });
    });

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
    m_session.stage().follow(this);
}

void Tshowfull::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    guarded([this] { FormActivate(); });
    // Shown while nothing plays on, it closes again at once.
    QMetaObject::invokeMethod(this, [this] { guarded([this] { Timer1Timer(); }); }, Qt::QueuedConnection);
}

void Tshowfull::FormActivate()
{
    Cursor::hide();
}

void Tshowfull::AttachVideo()
{
    // The area is passed as a function, so it gives pb's geometry at the time of the call, also
    // after a resize.
    m_session.stage().show({this, [this] { return ui.pb->geometry(); }, {}});
}

void Tshowfull::Timer1Timer()
{
    if (isVisible() && !m_session.isTracking())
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
    // Double-click, Escape and close() all end in done(), so the cleanup belongs here.
    guarded([this] { FormClose(); });
    QDialog::done(result);
}

void Tshowfull::FormClose()
{
    Cursor::show();
    m_session.stage().withdraw(this);
}

void Tshowfull::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setPen(Qt::white);
    // A one-pixel outline is drawn one pixel past the rectangle's width and height; without the
    // adjustment its right and bottom lines would fall outside pb.
    painter.drawRect(ui.pb->geometry().adjusted(0, 0, -1, -1));
}
