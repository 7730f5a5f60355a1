#pragma once

#include "core/AppError.h"

#include <QString>

// The message of the AppError that `operation` throws; empty when it throws none.
template <typename Operation>
QString errorOf(Operation operation)
{
    try {
        operation();
    } catch (const AppError &error) {
        return error.message();
    }
    return QString();
}
