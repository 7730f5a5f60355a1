/*
 * Joins the contact constants with fixed labels into the link's text, its URL and the status line,
 * whose time the caller passes in.
 */
#include "core/ClockText.h"

namespace Contact {
QString labelText()
{
    return QStringLiteral("E-Mail:") + address + QStringLiteral("   QQ:") + number;
}

QString mailUrl()
{
    return QStringLiteral("mailto:") + address;
}
} // namespace Contact

QString clockText(const QDateTime &now)
{
    return QStringLiteral("E-Mail:") + Contact::address + QStringLiteral(" QQ:") + Contact::number
           + QStringLiteral(" 当前日期:") + now.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}
