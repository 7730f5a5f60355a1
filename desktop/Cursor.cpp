/*
 * Counts hides and shows, touching the override cursor only on the step between 0 and -1.
 */
#include "desktop/Cursor.h"

#include <QCursor>
#include <QGuiApplication>

namespace Cursor {
namespace {
int displayCounter = 0;
}

int hide()
{
    // A second hide reaches -2 and pushes no second override, so one restore is enough.
    if (--displayCounter == -1)
        QGuiApplication::setOverrideCursor(QCursor(Qt::BlankCursor));
    return displayCounter;
}

int show()
{
    if (++displayCounter == 0)
        QGuiApplication::restoreOverrideCursor();
    return displayCounter;
}

int counter()
{
    return displayCounter;
}
} // namespace Cursor
