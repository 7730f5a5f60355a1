/*
 * Words a semitone shift; the sign is put in front by hand, so the number is written from its
 * absolute value.
 */
#include "core/KeyText.h"

QString keyText(int semitones)
{
    if (semitones == 0)
        return QStringLiteral("原调");
    return (semitones > 0 ? QStringLiteral("+") : QStringLiteral("\u2212")) + QString::number(qAbs(semitones));
}
