/*
 * Sets up the screenshot dialog's title and size; the title itself tells how to save and close.
 */
#include "ui/pic.h"

Tpicform *picform = nullptr;

Tpicform::Tpicform(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint
                          | Qt::MSWindowsFixedSizeDialogHint)
{
    setWindowTitle(QStringLiteral("截图（右击保存图片，双击关闭退出）"));
    resize(592, 473);
    setMinimumWidth(270);
}
