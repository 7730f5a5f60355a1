/*
 * Sets up the frameless song manager and fills the main window's lists from the library table, so
 * mainform must exist before LoadPlaylist() runs.
 */
#include "ui/sing.h"

#include "ui/SkinFrame.h"
#include "ui/main.h"

Tsingform *singform = nullptr;

Tsingform::Tsingform(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint)
    , suiForm1(new SkinFrame(this))
{
    resize(401, 293);
    setMinimumSize(125, 50);
    suiForm1->setGeometry(rect());
    suiForm1->setCaption(QStringLiteral("歌曲管理"));
}

void Tsingform::LoadPlaylist()
{
    mainform->ui.sb->clear();
    mainform->ui.sing->clear();
    Database1.connect();
    Table1.open();
    Table1.first();
    // Filled in one go: a large library would otherwise redraw the list per entry.
    QStringList names, paths;
    while (!Table1.eof()) {
        names.append(Table1.fieldValue(QStringLiteral("name")));
        paths.append(Table1.fieldValue(QStringLiteral("path")));
        Table1.next();
    }
    // Both lists come from the same pass, so a row number means the same record in sb and sing.
    mainform->ui.sb->addItems(names);
    mainform->ui.sing->addItems(paths);
}
