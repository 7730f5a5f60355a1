#include "core/ApplicationTitle.h"
#include "platform/DatJournalFile.h"
#include "platform/ErrorBox.h"
#include "platform/LeftoverRename.h"
#include "platform/QuitSignals.h"
#include "platform/SingleInstance.h"
#include "platform/VideoWidget.h"
#include "ui/Skin.h"
#include "ui/Windows.h"
#include "ui/main.h"

#include <QApplication>
#include <QFileInfo>

#include <clocale>

int main(int argc, char **argv)
{
    VideoWidget::prepareApplication();
    QApplication app(argc, argv);
    // libmpv refuses to start under a numeric locale other than "C".
    std::setlocale(LC_NUMERIC, "C");

    const QString title = applicationTitleFor(QFileInfo(app.applicationFilePath()).fileName());
    app.setApplicationName(title);

    // A second copy hands over to the first before it shows anything of its own.
    SingleInstance instance(title);
    if (!instance.claim())
        return 0;

    // From here on a termination signal ends the program the ordinary way, also while
    // an error box is open.
    QuitSignals quitSignals;
    QObject::connect(&quitSignals, &QuitSignals::quitRequested, &app, &Windows::quit);

    Skin::apply(app);
    // A file an earlier run left renamed gets its name back before anything can play.
    const QString leftover = mendLeftoverRename(DatJournalFile::ofThisProgram());
    if (!leftover.isEmpty())
        ErrorBox::show(leftover);
    // The main loop has not started, so it would not see a quit asked for meanwhile.
    if (Windows::quitting())
        return 0;

    Windows::create();
    QObject::connect(&instance, &SingleInstance::restoreRequested, mainform,
                     &Tmainform::restoreFromAnotherCopy);
    mainform->showMaximized();
    const int exitCode = app.exec();
    Windows::release();
    return exitCode;
}
