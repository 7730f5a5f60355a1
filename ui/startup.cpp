#include "core/ApplicationTitle.h"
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

    Skin::apply(app);
    Windows::create();
    QObject::connect(&instance, &SingleInstance::restoreRequested, mainform,
                     &Tmainform::restoreFromAnotherCopy);
    QuitSignals quitSignals;
    QObject::connect(&quitSignals, &QuitSignals::quitRequested, mainform, &QWidget::close);
    mainform->showMaximized();
    const int exitCode = app.exec();
    Windows::release();
    return exitCode;
}
