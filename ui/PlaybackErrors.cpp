/*
 * Collects timestamped messages in a read-only text box and shows itself when one arrives. The
 * text box is the only store: report() appends to it, lines() splits its text again, and done()
 * empties it.
 */
#include "ui/PlaybackErrors.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTime>
#include <QVBoxLayout>

PlaybackErrorsWindow::PlaybackErrorsWindow(QWidget *parent)
    : QDialog(parent), m_list(new QPlainTextEdit(this))
{
    setObjectName(QStringLiteral("playbackErrors"));
    setWindowTitle(QApplication::applicationName());
    setModal(false);
    setAttribute(Qt::WA_ShowWithoutActivating);
    resize(520, 260);

    m_list->setObjectName(QStringLiteral("errorList"));
    m_list->setReadOnly(true);
    m_list->setMaximumBlockCount(KeptLines);
    m_list->setLineWrapMode(QPlainTextEdit::NoWrap);

    auto *buttons = new QDialogButtonBox(this);
    buttons->addButton(QStringLiteral("关闭"), QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("以下歌曲无法播放，已跳过："), this));
    layout->addWidget(m_list);
    layout->addWidget(buttons);
}

void PlaybackErrorsWindow::report(const QString &message)
{
    // The time tells a user who comes back in the morning when it happened.
    m_list->appendPlainText(QTime::currentTime().toString(QStringLiteral("HH:mm:ss  ")) + message);
    if (!isVisible())
        show();
}

QStringList PlaybackErrorsWindow::lines() const
{
    // Splitting an empty text would give a list of one empty string, not an empty list.
    if (m_list->document()->isEmpty())
        return {};
    return m_list->toPlainText().split(QLatin1Char('\n'));
}

// The close button and the window frame both go through reject(), which ends here, so either way
// the next report starts a new list.
void PlaybackErrorsWindow::done(int result)
{
    m_list->clear();
    QDialog::done(result);
}
