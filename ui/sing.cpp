#include "ui/sing.h"

#include "ui/SkinFrame.h"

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
