#pragma once

#include "engine/MediaDevice.h"
#include "ui_pic.h"

#include <QDialog>
#include <QImage>

class PlaybackSession;

// The screenshot window: shows the captured video picture; a right press offers to
// save it, any press or a double-click closes the window.
class Tpicform : public QDialog {
    Q_OBJECT
public:
    explicit Tpicform(PlaybackSession &session, QWidget *parent = nullptr);

    // Shows `picture` modally; on closing, the medium goes back to `modeBefore`.
    void showCapture(const QImage &picture, MediaDevice::Mode modeBefore);

    // The last capture, kept between showings.
    QImage picture() const { return m_picture; }

    // Writes the picture in the format its name's extension names, as a bitmap when
    // the extension names none.
    void savePicture(const QString &fileName) const;

    void Image1MouseDown(Qt::MouseButton button);
    void Image1DblClick();
    void FormClose();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void done(int result) override;

private:
    Ui::Tpicform ui;
    PlaybackSession &m_session;
    QImage m_picture;
    MediaDevice::Mode m_modeBefore = MediaDevice::Mode::NotOpen;
};

extern Tpicform *picform;
