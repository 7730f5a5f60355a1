/*
 * Sets up the application's windows for a test and offers small helpers to fill the library, read
 * captions and click controls. WindowsFixture creates the windows and must exist before
 * ShownPlayer, which shows the main window and replaces dialogs and error boxes with recorders.
 */
#include "tests/support/TestSupport.h"

#include "desktop/ErrorBox.h"
#include "desktop/StandardTexts.h"
#include "library/Library.h"
#include "tests/support/ScriptedDialogs.h"
#include "tests/support/Waits.h"
#include "ui/MainWindow.h"

#include "ui/Skin.h"
#include "ui/Windows.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

#include <clocale>

WindowsFixture::WindowsFixture()
{
    // QApplication adopts the user's locale on Unix, where the decimal sign may be a comma; C
    // number parsing needs the point back before the windows are created.
    std::setlocale(LC_NUMERIC, "C");
    Skin::apply(*qApp);
    StandardTexts::useChinese(*qApp);
    Windows::create();
}

WindowsFixture::~WindowsFixture()
{
    Windows::release();
}

ShownPlayer::ShownPlayer()
    : dialogs(ScriptedDialogs::install())
{
    // The presenter captures this object, so the destructor has to take it out again.
    ErrorBox::setPresenter([this](const QString &text) { errors.append(text); });
    // The window builds its playlist once it is drawn; a test starts when it has (or
    // has said why it could not).
    QSignalSpy playlistBuilt(Windows::library(), &Library::playlistLoaded);
    mainform->show();
    if (!QTest::qWaitForWindowExposed(mainform, Waits::eventMs))
        qWarning("the main window was not exposed");
    else if (!QTest::qWaitFor([&] { return !playlistBuilt.isEmpty() || !errors.isEmpty(); }, Waits::eventMs))
        qWarning("the main window built no playlist");
}

ShownPlayer::~ShownPlayer()
{
    Dialogs::install(nullptr);
    ErrorBox::setPresenter({});
}

// Adds one record; an empty singer or language is left unset rather than written as empty text.
void storeSong(Library &library, const QString &path, const QString &singer, const QString &language)
{
    library.openTable();
    library.appendRecord();
    library.setField(SongRecord::Path, path);
    if (!singer.isEmpty())
        library.setField(SongRecord::Sing, singer);
    if (!language.isEmpty())
        library.setField(SongRecord::Language, language);
    library.saveRecord();
}

QString shownCaption(const QWidget *widget)
{
    if (const auto *button = qobject_cast<const QAbstractButton *>(widget))
        return button->text();
    if (const auto *label = qobject_cast<const QLabel *>(widget))
        return label->text();
    if (const auto *edit = qobject_cast<const QLineEdit *>(widget))
        return edit->text();
    // For other widgets the dynamic property decides; without it the result is an empty string.
    return widget->property("caption").toString();
}

void missingPart(const QObject *owner, const QString &name, const char *type)
{
    // qFatal ends the process, so a misspelt name stops the whole test run at once.
    qFatal("%s has no %s called \"%s\"", owner->metaObject()->className(), type,
           qPrintable(name));
}

void click(QWidget *window, const QString &name)
{
    // With no position given, QTest clicks the centre of the widget.
    QTest::mouseClick(control<QWidget>(window, name), Qt::LeftButton);
}
