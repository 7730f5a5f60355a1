#pragma once

#include <QStringList>

class QDragMoveEvent;
class QDropEvent;

// The local files a drop carries, the drop taken when there are any; empty when it
// carries anything else too (text, a web address): such a drop is refused whole.
QStringList takeDroppedFiles(QDropEvent *event);

// A drag that carries local files only is welcome (a drag entering is a drag moving);
// any other is refused, so the cursor says "no".
void welcomeLocalFiles(QDragMoveEvent *event);
