#pragma once

// The machine's network interfaces and the local address shown to the user.

#include <QList>
#include <QString>

#include <functional>

namespace tovrin {

struct NetworkAddress {
    QString address;
    bool isIPv4 = false;

    bool operator==(const NetworkAddress &) const = default;
};

struct NetworkInterface {
    QString name;
    QList<NetworkAddress> addresses;

    bool operator==(const NetworkInterface &) const = default;
};

/// Lists the machine's interfaces; replaceable (tests swap in a fixed list).
/// The default asks the operating system.
using NetworkInterfaceLister = std::function<QList<NetworkInterface>(bool includeLoopback)>;
[[nodiscard]] NetworkInterfaceLister &listNetworkInterfaces();

/// The operating system's interfaces with their addresses.
[[nodiscard]] QList<NetworkInterface> systemNetworkInterfaces(bool includeLoopback = false);

namespace NetworkInterfaceExt {
/// The name, lower-cased, contains "wlan" or "wi-fi", or is "en0" or "eth0".
[[nodiscard]] bool isWifi(const NetworkInterface &interface);
[[nodiscard]] bool includesIPv4(const NetworkInterface &interface);
} // namespace NetworkInterfaceExt

/// The address to show: Wi-Fi interfaces first, then those with IPv4; the
/// first interface with an address, its IPv4 addresses first. "" when no
/// interface has one.
[[nodiscard]] QString getLocalIpAddress();

} // namespace tovrin
