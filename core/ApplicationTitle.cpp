/*
 * Cuts an executable's file name down to a title; one starting with a dot gives an empty title.
 */
#include "core/ApplicationTitle.h"

QString applicationTitleFor(const QString &executableFileName)
{
    const QString stem = executableFileName.section(QLatin1Char('.'), 0, 0);
    if (stem.isEmpty())
        return stem;
    return stem.left(1) + stem.mid(1).toLower();
}
