/*
 * Puts the program's questions and file choices on screen through Qt's modal dialogs, behind an
 * interface that can be swapped. Callers reach it through one shared holder, which is filled with
 * the desktop implementation on first use, or earlier with whatever was installed. A reference
 * taken from the holder is valid until the next install, which destroys the object it refers to.
 */
#include "desktop/Dialogs.h"

#include "core/FileFilter.h"

#include <QByteArray>
#include <QFileDialog>
#include <QApplication>
#include <QImageWriter>
#include <QMessageBox>
#include <QStringList>

namespace {
class DesktopDialogs : public Dialogs {
public:
    QString openFile(QWidget *parent, const QString &filter) override
    {
        return QFileDialog::getOpenFileName(parent, QString(), QString(), dialogFilter(filter));
    }

    QString savePicture(QWidget *parent) override
    {
        // Every picture format the platform can write, then all files.
        QStringList patterns;
        for (const QByteArray &format : QImageWriter::supportedImageFormats())
            patterns.append(QStringLiteral("*.") + QString::fromLatin1(format));
        // With png and jpg writable this becomes "图片 (*.png *.jpg);;*.* (*)"; two semicolons
        // separate the entries.
        const QString filter = QStringLiteral("图片 (%1);;*.* (*)").arg(patterns.join(' '));
        QFileDialog dialog(parent, QString(), QString(), filter);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        // The dialog accepts an existing file without asking, so the returned path may name one.
        dialog.setOption(QFileDialog::DontConfirmOverwrite);
        return dialog.exec() == QDialog::Accepted ? dialog.selectedFiles().value(0) : QString();
    }

    QString chooseDirectory(QWidget *parent, const QString &prompt) override
    {
        return QFileDialog::getExistingDirectory(parent, prompt, QDir::homePath());
    }

    bool confirm(QWidget *parent, const QString &question) override
    {
        // Closing the box or pressing Escape counts as No.
        return QMessageBox::question(parent, QApplication::applicationName(), question) == QMessageBox::Yes;
    }

    void inform(QWidget *parent, const QString &text) override
    {
        QMessageBox::information(parent, QApplication::applicationName(), text);
    }
};

std::unique_ptr<Dialogs> &installed()
{
    static std::unique_ptr<Dialogs> dialogs;
    return dialogs;
}
} // namespace

Dialogs &Dialogs::current()
{
    if (!installed())
        installed() = std::make_unique<DesktopDialogs>();
    return *installed();
}

void Dialogs::install(std::unique_ptr<Dialogs> dialogs)
{
    installed() = std::move(dialogs);
}
