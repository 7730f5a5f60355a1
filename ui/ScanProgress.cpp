#include "ui/ScanProgress.h"

#include <QCoreApplication>
#include <QProgressDialog>

ScanProgress::ScanProgress(QWidget *window) : m_window(window) {}

ScanProgress::~ScanProgress() = default;

void ScanProgress::added()
{
    ++m_added;
    if (m_added == ShownFrom) {
        // The total is not known ahead: the bar only shows that work goes on.
        m_dialog = std::make_unique<QProgressDialog>(countText(), QStringLiteral("取消"), 0, 0, m_window);
        m_dialog->setWindowTitle(QStringLiteral("添加目录"));
        m_dialog->setWindowModality(Qt::WindowModal);
        m_dialog->show();
    } else if (!m_dialog || m_sinceEvents.elapsed() < EventsEveryMs) {
        return;
    }
    m_dialog->setLabelText(countText());
    // A re-entry point: the cancel button, the progress tick, a request of another copy
    // and anything else queued run here, in the middle of the scan's transaction.
    QCoreApplication::processEvents();
    m_sinceEvents.restart();
}

void ScanProgress::stored(int alreadyStored)
{
    m_alreadyStored += alreadyStored;
    if (m_dialog)
        m_dialog->setLabelText(countText());
    // The same re-entry point, between two stored batches.
    QCoreApplication::processEvents();
    m_sinceEvents.restart();
}

bool ScanProgress::canceled() const
{
    return m_dialog && m_dialog->wasCanceled();
}

QString ScanProgress::countText() const
{
    // Counts that only grow: the files of a batch the library had are known once it is stored.
    if (m_alreadyStored > 0)
        return QStringLiteral("已查看 %1 个文件，其中 %2 首已在歌曲库中").arg(m_added).arg(m_alreadyStored);
    return QStringLiteral("已添加 %1 首歌曲").arg(m_added);
}
