#pragma once

// The TUN sections: the app-wide `Tun` of the configuration patch, and the
// `ProfileTun` override whose keys can be imposed one by one.

#include "base/json.h"
#include "enum/enum.h"
#include "models/override_key.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <cstdint>

namespace tovrin {

/// The private, loopback, link-local, multicast and broadcast blocks kept out
/// of the VPN's routes when private traffic bypasses it.
inline const QStringList privateRouteCidrs{
    QStringLiteral("0.0.0.0/8"),
    QStringLiteral("10.0.0.0/8"),
    QStringLiteral("127.0.0.0/8"),
    QStringLiteral("169.254.0.0/16"),
    QStringLiteral("172.16.0.0/12"),
    QStringLiteral("192.168.0.0/16"),
    QStringLiteral("224.0.0.0/4"),
    QStringLiteral("255.255.255.255/32"),
    QStringLiteral("fc00::/7"),
    QStringLiteral("fe80::/10"),
    QStringLiteral("ff00::/8"),
};

/// @brief The app-wide TUN section. Only enable, device and stack reach the
/// core's "tun"; the route lists become the VPN's routes.
struct Tun {
    bool enable = false;
    QString device = QStringLiteral("Tovrin VPN");
    TunStack stack = TunStack::mips;
    QStringList routeAddress;
    /// Always within 1280..65535 after reading.
    std::int64_t mtu = 9000;
    /// Takes effect only with the mips stack.
    QString congestionController = QStringLiteral("cubic");
    QStringList routeExcludeAddress;

    bool operator==(const Tun &) const = default;
    [[nodiscard]] std::size_t hash() const;
    [[nodiscard]] QString toString() const;

    /// All seven keys, in declaration order.
    [[nodiscard]] Json toJson() const;
    /// Strict: wrong JSON types and unknown stack words throw.
    [[nodiscard]] static Tun fromJson(const Json &json);
    /// Tolerant: null gives the default; damaged values are dropped (logged as
    /// "tun config") and take their defaults.
    [[nodiscard]] static Tun safeFormJson(const Json &json);

    /// The part of the core's "tun" that the core takes live: enable, device,
    /// stack and "auto-route": true.
    [[nodiscard]] Json coreJson() const;
    /// The excluded routes, followed by the private blocks when they bypass the VPN.
    [[nodiscard]] QStringList excludedRoutes(bool bypassPrivateRoute) const;
    /// The routes handed to the VPN: the route addresses minus the excluded
    /// routes, computed on a background thread. A family without any route
    /// address counts as its whole space; with nothing on either side the
    /// answer is empty at once.
    [[nodiscard]] QCoro::Task<QStringList> vpnRouteAddress(bool bypassPrivateRoute) const;
};

/// The selectable keys of the TUN override; the word of each is its core key.
enum class TunOverrideKey {
    mtu,
    congestionController,
    strictRoute,
    routeAddress,
    routeExcludeAddress,
    dnsHijack,
    udpTimeout,
    disableIcmpForwarding,
    gso,
    includeInterface,
    excludeInterface,
    includeUid,
    excludeUid,
    excludeSrcPort,
    excludeDstPort,
};
template <> struct EnumInfo<TunOverrideKey> {
    using E = TunOverrideKey;
    static constexpr std::string_view typeName = "TunOverrideKey";
    static constexpr std::array table{
        TOVRIN_MEMBER(mtu, "mtu"),
        TOVRIN_MEMBER(congestionController, "congestion-controller"),
        TOVRIN_MEMBER(strictRoute, "strict-route"),
        TOVRIN_MEMBER(routeAddress, "route-address"),
        TOVRIN_MEMBER(routeExcludeAddress, "route-exclude-address"),
        TOVRIN_MEMBER(dnsHijack, "dns-hijack"),
        TOVRIN_MEMBER(udpTimeout, "udp-timeout"),
        TOVRIN_MEMBER(disableIcmpForwarding, "disable-icmp-forwarding"),
        TOVRIN_MEMBER(gso, "gso"),
        TOVRIN_MEMBER(includeInterface, "include-interface"),
        TOVRIN_MEMBER(excludeInterface, "exclude-interface"),
        TOVRIN_MEMBER(includeUid, "include-uid"),
        TOVRIN_MEMBER(excludeUid, "exclude-uid"),
        TOVRIN_MEMBER(excludeSrcPort, "exclude-src-port"),
        TOVRIN_MEMBER(excludeDstPort, "exclude-dst-port"),
    };
};
static_assert(enumTableInOrder<TunOverrideKey>());

using TunOverrideKeys = OverrideKeySet<TunOverrideKey>;

/// @brief The TUN override section: values of the core's "tun" that a profile
/// or the app-wide patch can impose key by key.
struct ProfileTun {
    /// Taken as stored: no clamp here.
    std::int64_t mtu = 9000;
    QString congestionController = QStringLiteral("cubic");
    bool strictRoute = false;
    QStringList routeAddress;
    QStringList routeExcludeAddress;
    QStringList dnsHijack{QStringLiteral("any:53")};
    std::int64_t udpTimeout = 300;
    bool disableIcmpForwarding = false;
    bool gso = false;
    QStringList includeInterface;
    QStringList excludeInterface;
    QList<std::int64_t> includeUid;
    QList<std::int64_t> excludeUid;
    QList<std::int64_t> excludeSrcPort;
    QList<std::int64_t> excludeDstPort;

    bool operator==(const ProfileTun &) const = default;
    [[nodiscard]] std::size_t hash() const;
    [[nodiscard]] QString toString() const;

    /// All 15 keys, in declaration order, empty lists included.
    [[nodiscard]] Json toJson() const;
    /// Strict: wrong JSON types throw; numbers are truncated.
    [[nodiscard]] static ProfileTun fromJson(const Json &json);
    /// Tolerant: damaged values are dropped (logged as "tun override").
    [[nodiscard]] static ProfileTun safeFromJson(const Json &json);

    /// Only the selected keys; a selected empty list is left out.
    [[nodiscard]] Json overrideJson(const TunOverrideKeys &keys) const;
};

/// A stored patch from before the TUN override existed kept its TUN values in
/// "tun": it gains a "tun-override" built from them and "tun-override-keys"
/// naming those that differ from the defaults. A patch that already has
/// "tun-override-keys", or whose "tun" is not a map, is returned as it is.
[[nodiscard]] Json withLegacyTunOverride(const Json &patch);

} // namespace tovrin
