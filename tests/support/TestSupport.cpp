#include "tests/support/TestSupport.h"

#include "ui/Skin.h"
#include "ui/Windows.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>

#include <clocale>

WindowsFixture::WindowsFixture()
{
    std::setlocale(LC_NUMERIC, "C");
    Skin::apply(*qApp);
    Windows::create();
}

WindowsFixture::~WindowsFixture()
{
    Windows::release();
}

QString shownCaption(const QWidget *widget)
{
    if (const auto *button = qobject_cast<const QAbstractButton *>(widget))
        return button->text();
    if (const auto *label = qobject_cast<const QLabel *>(widget))
        return label->text();
    if (const auto *edit = qobject_cast<const QLineEdit *>(widget))
        return edit->text();
    return widget->property("caption").toString();
}
