#include "core/ApplicationTitle.h"
#include "platform/DatJournalFile.h"
#include "platform/ErrorBox.h"
#include "platform/LibraryCopy.h"
#include "platform/LeftoverRename.h"
#include "platform/QuitSignals.h"
#include "platform/SingleInstance.h"
#include "platform/VideoWidget.h"
#include "ui/MprisBridge.h"
#include "ui/Skin.h"
#include "ui/Windows.h"
#include "ui/main.h"

#include <QApplication>
#include <QFileInfo>
#include <QTextStream>

#include <clocale>

namespace {
// vanto --copy-library FROM TO: no window, no single-instance rule (a player may run).
int copyLibrary(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout), err(stderr);
    if (argc != 4) {
        err << "usage: vanto --copy-library FROM TO\n"
               "  FROM, TO: player | postgresql:<libpq keywords> | <SQLite library directory or play.db>\n";
        return 2;
    }
    return LibraryCopy::run(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]), out, err);
}
} // namespace

int main(int argc, char **argv)
{
    if (argc > 1 && qstrcmp(argv[1], "--copy-library") == 0)
        return copyLibrary(argc, argv);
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
    // Media keys, desktop shells and playerctl reach the player over the session bus.
    (new MprisBridge(*mainform, *Windows::library(), mainform))->start();
    mainform->showMaximized();
    const int exitCode = app.exec();
    Windows::release();
    return exitCode;
}
