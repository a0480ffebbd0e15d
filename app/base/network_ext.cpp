/*
 * Turns Qt's interface data into plain NetworkInterface values and picks one address from them to
 * show. getLocalIpAddress reads through the function held by listNetworkInterfaces(), so whatever
 * is stored there decides what gets ranked. Its sorts are stable and work on local lists, so ties
 * keep the lister's order.
 */
#include "base/network_ext.h"

#include <QNetworkInterface>

#include <algorithm>

namespace tovrin {

QList<NetworkInterface> systemNetworkInterfaces(bool includeLoopback)
{
    QList<NetworkInterface> out;
    for (const QNetworkInterface &iface : QNetworkInterface::allInterfaces()) {
        if (!includeLoopback && iface.flags().testFlag(QNetworkInterface::IsLoopBack)) {
            continue;
        }
        NetworkInterface entry{iface.name(), {}};
        for (const QNetworkAddressEntry &address : iface.addressEntries()) {
            const QHostAddress ip = address.ip();
            // Checked per address as well, since the test above looks only at the interface's
            // flag.
            if (!includeLoopback && ip.isLoopback()) {
                continue;
            }
            // The scope suffix ("%en0") is not part of the address to show.
            QHostAddress plain = ip;
            plain.setScopeId(QString());
            entry.addresses.append({plain.toString(), ip.protocol() == QAbstractSocket::IPv4Protocol});
        }
        // An interface left without addresses is still listed, so callers must expect an empty
        // list.
        out.append(std::move(entry));
    }
    return out;
}

NetworkInterfaceLister &listNetworkInterfaces()
{
    // One instance for the whole process: assigning through the returned reference changes what
    // later calls use.
    static NetworkInterfaceLister lister
        = [](bool includeLoopback) { return systemNetworkInterfaces(includeLoopback); };
    return lister;
}

bool NetworkInterfaceExt::isWifi(const NetworkInterface &interface)
{
    const QString name = interface.name.toLower();
    return name.contains(QLatin1StringView("wlan")) || name.contains(QLatin1StringView("wi-fi")) || name == u"en0"
        || name == u"eth0";
}

bool NetworkInterfaceExt::includesIPv4(const NetworkInterface &interface)
{
    return std::any_of(
        interface.addresses.begin(), interface.addresses.end(), [](const NetworkAddress &a) { return a.isIPv4; });
}

QString getLocalIpAddress()
{
    QList<NetworkInterface> interfaces = listNetworkInterfaces()(false);
    // Wi-Fi outranks IPv4: "wlan0" with only IPv6 comes before "eth1" with IPv4.
    std::stable_sort(interfaces.begin(), interfaces.end(), [](const NetworkInterface &a, const NetworkInterface &b) {
        const bool wifiA = NetworkInterfaceExt::isWifi(a);
        const bool wifiB = NetworkInterfaceExt::isWifi(b);
        if (wifiA != wifiB) {
            return wifiA;
        }
        // False when both have IPv4, as the strict ordering std::stable_sort requires.
        return NetworkInterfaceExt::includesIPv4(a) && !NetworkInterfaceExt::includesIPv4(b);
    });
    for (const NetworkInterface &iface : interfaces) {
        if (iface.addresses.isEmpty()) {
            continue;
        }
        QList<NetworkAddress> addresses = iface.addresses;
        std::stable_sort(addresses.begin(), addresses.end(),
            [](const NetworkAddress &a, const NetworkAddress &b) { return a.isIPv4 && !b.isIPv4; });
        return addresses.front().address;
    }
    return QString();
}

} // namespace tovrin
