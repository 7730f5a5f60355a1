#include "ui/main.h"

#include "core/ClockText.h"
#include "platform/ErrorBox.h"
#include "ui/EdgeAnchors.h"
#include "ui/sing.h"

#include <QCloseEvent>
#include <QDateTime>
#include <QGuiApplication>
#include <QScreen>

Tmainform *mainform = nullptr;

namespace {
const QList<int> statusPanelWidths = {70, 120, 205, 50};
const QSize smallestSize(125, 50);
} // namespace

Tmainform::Tmainform(QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint)
{
    ui.setupUi(this);
    setUpControls();
    connectHandlers();
    setMinimumSize(smallestSize);

    // Restored, the window sits at the desktop's centre.
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        QRect normal(QPoint(), size());
        normal.moveCenter(screen->availableGeometry().center());
        setGeometry(normal);
    }
}

Tmainform::~Tmainform() = default;

void Tmainform::setUpControls()
{
    ui.st->setPanelWidths(statusPanelWidths);
    ui.st->setPanelText(0, QStringLiteral(" Vanto播放器"));

    ui.suiURLLabel1->setText(Contact::labelText());
    ui.suiURLLabel1->setUrl(QUrl(Contact::mailUrl()));

    const QPixmap picture1(QStringLiteral(":/pictures/image1.jpg"));
    ui.Image1->setPixmap(picture1.scaled(ui.Image1->size(), Qt::KeepAspectRatio,
                                         Qt::SmoothTransformation));
    ui.Image2->setPixmap(QPixmap(QStringLiteral(":/pictures/image2.jpg")));

    ui.suiSideChannel1->setExpandedWidth(ui.suiSideChannel1->width());
    ui.suiSideChannel1->resize(SideChannel::BarWidth, ui.suiSideChannel1->height());

    // A larger window gives its room to the video panel; the status bar and the side
    // panel keep to their edges.
    EdgeAnchors::pin(ui.m, Qt::LeftEdge | Qt::TopEdge | Qt::RightEdge | Qt::BottomEdge);
    EdgeAnchors::pin(ui.suiPanel1, Qt::LeftEdge | Qt::TopEdge | Qt::RightEdge | Qt::BottomEdge);
    EdgeAnchors::pin(ui.PaintBox1, Qt::LeftEdge | Qt::TopEdge | Qt::RightEdge | Qt::BottomEdge);
    EdgeAnchors::pin(ui.st, Qt::LeftEdge | Qt::RightEdge | Qt::BottomEdge);
    EdgeAnchors::pin(ui.suiSideChannel1, Qt::LeftEdge | Qt::TopEdge | Qt::BottomEdge);
    EdgeAnchors::pin(ui.sb, Qt::LeftEdge | Qt::TopEdge | Qt::BottomEdge);

    // At design size the left column reaches a few pixels into the video panel and
    // the bottom row of buttons into the status bar's band: the controls stay whole
    // and usable on top. The side panel slides out over everything.
    ui.suiPanel1->lower();
    ui.b9->raise();
    ui.b10->raise();
    ui.b11->raise();
    ui.suiSideChannel1->raise();

    Timer1.setInterval(1000);
    Timer2.setInterval(1000);
    Timer2.start();
}

void Tmainform::connectHandlers()
{
    connect(&Timer2, &QTimer::timeout, this, [this] { guarded([this] { Timer2Timer(); }); });
    connect(ui.b9, &QPushButton::clicked, this, [this] { guarded([this] { b9Click(); }); });
    connect(ui.b11, &QPushButton::clicked, this, [this] { guarded([this] { b11Click(); }); });
}

void Tmainform::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_activated)
        return;
    // The playlist is built once, as the window first comes up.
    m_activated = true;
    QMetaObject::invokeMethod(this, [this] { guarded([this] { FormActivate(); }); },
                              Qt::QueuedConnection);
}

void Tmainform::FormActivate()
{
}

void Tmainform::closeEvent(QCloseEvent *event)
{
    guarded([this] { FormClose(); });
    event->accept();
}

void Tmainform::FormClose()
{
}

void Tmainform::b9Click()
{
    singform->exec();
}

void Tmainform::b11Click()
{
    close();
}

void Tmainform::Timer2Timer()
{
    ui.st->setPanelText(3, clockText(QDateTime::currentDateTime()));
}

void Tmainform::restoreFromAnotherCopy()
{
    setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    show();
    raise();
    activateWindow();
}
