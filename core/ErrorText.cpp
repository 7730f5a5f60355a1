#include "core/ErrorText.h"

QString errorBoxText(const QString &message)
{
    if (!message.isEmpty() && message.back() > QLatin1Char('.'))
        return message + QLatin1Char('.');
    return message;
}

QString fileWriteReason(QFileDevice::FileError error, const QString &systemText)
{
    // Qt reports a write that found no space (ENOSPC) as a resource error.
    if (error == QFileDevice::ResourceError)
        return QStringLiteral("磁盘已满 (%1)").arg(systemText);
    return systemText;
}
