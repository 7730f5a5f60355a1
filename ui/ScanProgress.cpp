#include "ui/ScanProgress.h"

#include "library/ScanJob.h"

#include <QProgressDialog>

// The dialog comes up at exactly ShownFrom files: a count the scan reports.
static_assert(ScanProgress::ShownFrom % ScanJob::ReportEvery == 0);

namespace {

QString countText(int found, int alreadyStored)
{
    // Counts that only grow: the files of a batch the library had are known once it is stored.
    if (alreadyStored > 0)
        return QStringLiteral("已查看 %1 个文件，其中 %2 首已在歌曲库中").arg(found).arg(alreadyStored);
    return QStringLiteral("已添加 %1 首歌曲").arg(found);
}

} // namespace

ScanProgress::ScanProgress(QWidget *window, std::function<void()> cancel)
    : m_window(window), m_cancel(std::move(cancel))
{
}

ScanProgress::~ScanProgress() = default;

void ScanProgress::show(int found, int alreadyStored)
{
    if (m_dialog) {
        m_dialog->setLabelText(countText(found, alreadyStored));
        return;
    }
    if (found < ShownFrom)
        return;
    // The total is not known ahead: the bar only shows that work goes on.
    m_dialog = std::make_unique<QProgressDialog>(countText(found, alreadyStored), QStringLiteral("取消"), 0, 0,
                                                 m_window);
    m_dialog->setWindowTitle(QStringLiteral("添加目录"));
    m_dialog->setWindowModality(Qt::WindowModal);
    QObject::connect(m_dialog.get(), &QProgressDialog::canceled, m_dialog.get(), m_cancel);
    m_dialog->show();
}
