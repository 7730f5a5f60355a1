/*
 * Asks for an old song library, its code page, the directory mapping and whether to append or
 * replace, and previews the file before anything is imported. Each change of file or code page
 * starts a background read through the reader given to the constructor; its result is queued back
 * to the dialog and shown only if no later read has begun. The dialog imports nothing itself:
 * options() gathers the choices for the caller.
 */
#include "ui/ImportDialog.h"

#include "core/AppError.h"
#include "core/LegacyText.h"
#include "desktop/Dialogs.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

const QString tableFilter = QStringLiteral("Paradox 表 (*.DB)|*.DB;*.db|*.*|*.*");
constexpr int MappingRows = 4;

} // namespace

ImportDialog::ImportDialog(QWidget *parent, PreviewReader reader)
    : QDialog(parent), m_file(new QLineEdit), m_codePage(new QComboBox), m_hint(new QLabel),
      m_mapping(new QTableWidget(MappingRows, 2)), m_append(new QRadioButton(QStringLiteral("追加到现有歌曲之后"))),
      m_replace(new QRadioButton(QStringLiteral("先清空歌单，再导入"))), m_readPreview(std::move(reader))
{
    setWindowTitle(QStringLiteral("导入旧歌库"));
    auto *browse = new QPushButton(QStringLiteral("…"));
    // Push buttons in a dialog are auto-default, so Enter in the file field could otherwise open
    // the file chooser.
    browse->setAutoDefault(false);
    auto *fileRow = new QHBoxLayout;
    fileRow->addWidget(m_file);
    fileRow->addWidget(browse);

    // Editable, so a code page that is not listed can be typed; listed entries carry the plain
    // code page as item data.
    m_codePage->setEditable(true);
    m_codePage->addItem(QStringLiteral("GB18030（GBK，936）"), LegacyText::defaultCodePage());
    m_codePage->addItem(QStringLiteral("Big5（950）"), QStringLiteral("950"));
    m_codePage->addItem(QStringLiteral("Shift_JIS（932）"), QStringLiteral("932"));
    m_codePage->addItem(QStringLiteral("437"), QStringLiteral("437"));
    m_codePage->addItem(QStringLiteral("1252"), QStringLiteral("1252"));
    m_hint->setWordWrap(true);

    m_mapping->setHorizontalHeaderLabels({QStringLiteral("Windows 目录"), QStringLiteral("本机目录")});
    m_mapping->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    m_mapping->verticalHeader()->hide();
    m_append->setChecked(true);

    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("歌库文件："), fileRow);
    form->addRow(QStringLiteral("文字代码页："), m_codePage);
    form->addRow(QString(), m_hint);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("导入"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("取消"));

    // The widgets were made without a parent; laying them out here gives them to the dialog, which
    // then deletes them.
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(new QLabel(QStringLiteral("路径对应（Windows 目录不分大小写）：")));
    layout->addWidget(m_mapping);
    layout->addWidget(m_append);
    layout->addWidget(m_replace);
    layout->addWidget(buttons);
    resize(520, 420);

    connect(browse, &QPushButton::clicked, this, &ImportDialog::chooseFile);
    connect(m_file, &QLineEdit::editingFinished, this, &ImportDialog::readPreview);
    // In an editable box this fires for each character typed, so several reads may be under way at
    // once; the generation number sorts them out.
    connect(m_codePage, &QComboBox::currentTextChanged, this, &ImportDialog::readPreview);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

void ImportDialog::chooseFile()
{
    const QString file = Dialogs::current().openFile(this, tableFilter);
    // An empty name leaves the current file and its preview as they are.
    if (!file.isEmpty())
        choose(file);
}

void ImportDialog::choose(const QString &file)
{
    m_file->setText(file);
    // setText() does not emit editingFinished, so the preview has to be started by hand.
    readPreview();
}

QString ImportDialog::codePage() const
{
    // Text matching an entry yields that entry's data, so "Big5（950）" gives "950"; anything else
    // is taken as typed, so " 866 " gives "866".
    const int index = m_codePage->findText(m_codePage->currentText());
    return index >= 0 ? m_codePage->itemData(index).toString() : m_codePage->currentText().trimmed();
}

// What the file is: shown as soon as it is read, so a wrong file or code page is seen
// before importing.
void ImportDialog::readPreview()
{
    const QString file = m_file->text();
    if (file.isEmpty())
        return;
    // If read 1 is still running when read 2 starts, the number becomes 2 and the result of read 1
    // is dropped on arrival, even if it comes last.
    const quint64 generation = ++m_previewGeneration;
    m_hint->setText(QStringLiteral("正在读取 %1 ……").arg(file));
    QPointer<ImportDialog> self(this);
    // File name, code page and reader are copied into the job, so the read touches no widget and
    // later edits do not affect it.
    m_readers.start([self, generation, file, codePage = codePage(), read = m_readPreview] {
        std::optional<LibraryImport::Preview> preview;
        QString failure;
        try {
            preview = read(file, codePage);
        } catch (const AppError &error) {
            failure = error.message();
        }
        // Widgets may be used only on the dialog's thread, so the result is queued there instead
        // of being shown from the job.
        QMetaObject::invokeMethod(self, [self, generation, preview, failure] {
            if (self)
                self->showPreview(generation, preview, failure);
        }, Qt::QueuedConnection);
    });
}

void ImportDialog::showPreview(quint64 generation, const std::optional<LibraryImport::Preview> &preview,
                               const QString &failure)
{
    if (generation != m_previewGeneration)
        return; // of a file name or code page chosen before the last one
    // No preview means the read failed; the error's message takes the place of the "reading" hint.
    if (!preview) {
        m_hint->setText(failure);
        return;
    }
    m_hint->setText(QStringLiteral("共 %1 条记录；文件头标明代码页 %2（仅供参考：这类文件常标 437 却存着 GBK）。"
                                   "\n第一条的路径：%3")
                        .arg(preview->records)
                        .arg(preview->headerCodePage)
                        .arg(preview->firstPath));
    const QString prefix = PathMapping::suggestedPrefix(preview->firstPath);
    auto *windowsSide = m_mapping->item(0, 0);
    // The suggestion goes only into an empty first cell, so a directory the user entered survives
    // another preview. A cell never filled has no item at all, hence the null check.
    if (!prefix.isEmpty() && (!windowsSide || windowsSide->text().isEmpty()))
        m_mapping->setItem(0, 0, new QTableWidgetItem(prefix));
}

LibraryImport::Options ImportDialog::options() const
{
    LibraryImport::Options options;
    options.file = m_file->text();
    options.codePage = codePage();
    for (int row = 0; row < m_mapping->rowCount(); ++row) {
        const auto *windowsSide = m_mapping->item(row, 0);
        const auto *here = m_mapping->item(row, 1);
        // A row counts only when both sides hold more than spaces; a suggested Windows prefix
        // without a local directory therefore adds no mapping.
        if (windowsSide && here && !windowsSide->text().trimmed().isEmpty() && !here->text().trimmed().isEmpty())
            options.mapping.add(windowsSide->text(), here->text());
    }
    // Append is checked from the start, so the song list is replaced only on an explicit choice.
    options.mode = m_replace->isChecked() ? LibraryImport::Mode::Replace : LibraryImport::Mode::Append;
    return options;
}
