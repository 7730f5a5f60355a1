/*
 * Tries the interface of the default route first and the other interfaces after it, so a machine
 * on several networks prefers the one that leads out. Nothing is remembered between calls, so an
 * address that changed shows at the next call.
 */
#include "web/LocalAddress.h"

#include <QFile>
#include <QNetworkInterface>

namespace {

// Name of the interface of the default route; empty when there is none.
QString defaultRouteInterface()
{
    QFile routes(QStringLiteral("/proc/net/route"));
    if (!routes.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    routes.readLine(); // the header
    while (!routes.atEnd()) {
        const QList<QByteArray> fields = routes.readLine().simplified().split(' ');
        // The second field is the destination in hexadecimal, all zeros for the default route: a
        // row "eth0 00000000 ..." gives "eth0". The size check passes over short rows.
        if (fields.size() > 2 && fields[1] == "00000000")
            return QString::fromLatin1(fields[0]);
    }
    return {};
}

QString ipv4Of(const QNetworkInterface &interface)
{
    for (const QNetworkAddressEntry &entry : interface.addressEntries())
        if (entry.ip().protocol() == QAbstractSocket::IPv4Protocol && !entry.ip().isLoopback())
            return entry.ip().toString();
    return {};
}

} // namespace

QString localAddress()
{
    const QString route = defaultRouteInterface();
    // A route whose interface has no IPv4 address falls through to the scan.
    if (!route.isEmpty())
        if (const QString address = ipv4Of(QNetworkInterface::interfaceFromName(route)); !address.isEmpty())
            return address;
    for (const QNetworkInterface &interface : QNetworkInterface::allInterfaces())
        if (interface.flags().testFlag(QNetworkInterface::IsUp) && !interface.flags().testFlag(QNetworkInterface::IsLoopBack))
            if (const QString address = ipv4Of(interface); !address.isEmpty())
                return address;
    return QStringLiteral("127.0.0.1");
}
