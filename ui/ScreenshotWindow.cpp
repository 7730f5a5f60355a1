/*
 * Shows a captured picture in a modal window as large as the picture. Mouse presses on the picture
 * reach the dialog through an event filter and lead to saving, closing or both. Closing passes
 * through done(), which resumes the session if it was playing before the capture.
 */
#include "ui/ScreenshotWindow.h"

#include "core/AppError.h"
#include "core/PathRules.h"
#include "desktop/Dialogs.h"
#include "desktop/ErrorBox.h"
#include "desktop/Files.h"
#include "session/PlaybackSession.h"

#include <QBuffer>
#include <QImageWriter>
#include <QMouseEvent>

Tpicform *picform = nullptr;

Tpicform::Tpicform(PlaybackSession &session, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint
                          | Qt::MSWindowsFixedSizeDialogHint),
      m_session(session)
{
    ui.setupUi(this);
    // The label covers the dialog and gets the presses first, so they are caught there.
    ui.Image1->installEventFilter(this);
}

void Tpicform::showCapture(const QImage &picture, MediaDevice::Mode modeBefore)
{
    m_picture = picture;
    // Stored before exec(), because done() reads it when the window closes.
    m_modeBefore = modeBefore;
    ui.Image1->setPixmap(QPixmap::fromImage(m_picture));
    // The window takes the picture's size (never narrower than its minimum).
    const QSize content(qMax(m_picture.width(), minimumWidth()), m_picture.height());
    ui.Image1->setGeometry(QRect(QPoint(), content));
    setFixedSize(content);
    if (const QWidget *owner = parentWidget()) {
        QRect placed(QPoint(), content);
        // Centred on the owner's screen, in the area that taskbars leave free.
        placed.moveCenter(owner->screen()->availableGeometry().center());
        move(placed.topLeft());
    }
    // Returns only once the window has closed.
    exec();
}

bool Tpicform::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == ui.Image1) {
        if (event->type() == QEvent::MouseButtonPress) {
            const Qt::MouseButton button = static_cast<QMouseEvent *>(event)->button();
            // savePicture() can throw, and an exception must not pass through Qt's event handling.
            guarded([this, button] { Image1MouseDown(button); });
            return true;
        }
        if (event->type() == QEvent::MouseButtonDblClick) {
            guarded([this] { Image1DblClick(); });
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// Every button closes the window. The right one asks for a file name first, and cancelling that
// still closes; an exception from the save skips close().
void Tpicform::Image1MouseDown(Qt::MouseButton button)
{
    if (button == Qt::RightButton) {
        const QString fileName = Dialogs::current().savePicture(this);
        if (!fileName.isEmpty())
            savePicture(fileName); // a failure keeps the window open
    }
    close();
}

void Tpicform::Image1DblClick()
{
    close();
}

void Tpicform::savePicture(const QString &fileName) const
{
    // For "a.PNG" the extension without its dot, in lower case, is "png". A format Qt cannot write
    // becomes a bitmap, under the file name as given.
    const QByteArray named = PathRules::extension(fileName).mid(1).toLower().toLatin1();
    const QByteArray format =
        QImageWriter::supportedImageFormats().contains(named) ? named : QByteArray("bmp");
    // Encoded first, so that what goes to the disk is written whole or not at all.
    QByteArray encoded;
    QBuffer buffer(&encoded);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    QString failure;
    if (!writer.write(m_picture))
        failure = writer.errorString();
    else
        failure = Files::writeWhole(fileName, encoded);
    if (!failure.isEmpty())
        throw AppError(QStringLiteral("无法保存图片“%1”：%2").arg(fileName, failure));
}

// close() and Escape both come here by way of reject(), so the player is put back whichever way
// the window goes.
void Tpicform::done(int result)
{
    guarded([this] { FormClose(); });
    QDialog::done(result);
}

void Tpicform::FormClose()
{
    // Back to where the capture found the player: a playing medium plays on, a paused
    // or stopped one stays so.
    if (m_modeBefore == MediaDevice::Mode::Playing)
        m_session.resume();
}
