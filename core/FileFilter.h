#pragma once

#include <QString>

// Turns a "description|patterns|description|patterns" filter (patterns separated by
// ";") into the file dialog's "description (patterns);;..." form.
QString dialogFilter(const QString &pairs);
