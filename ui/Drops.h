#pragma once

#include <QStringList>

class QMimeData;

// The local files a drop carries; empty when it carries anything else too (text, a
// web address): such a drop is refused whole.
QStringList droppedFiles(const QMimeData *data);
