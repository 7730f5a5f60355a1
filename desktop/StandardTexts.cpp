/*
 * Loads Qt's Chinese catalogue and installs it in the application.
 */
#include "desktop/StandardTexts.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

namespace StandardTexts {
void useChinese(QCoreApplication &app)
{
    // Static, because the application keeps only a pointer to an installed translator. Once loaded
    // it is not empty, so a later call returns early.
    static QTranslator qtTexts;
    if (!qtTexts.isEmpty())
        return;
    const QString directory = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    if (qtTexts.load(QStringLiteral("qtbase_zh_CN"), directory))
        app.installTranslator(&qtTexts);
    else
        qWarning("Qt's Chinese texts (qtbase_zh_CN.qm) are not in %s: Qt's dialogs speak English",
                 qPrintable(directory));
}
} // namespace StandardTexts
