#pragma once

// The core's "dns" section as the application edits it, and the machinery that
// imposes only some of its keys over a profile's own section.

#include "base/json.h"
#include "enum/enum.h"
#include "models/override_key.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <cstdint>
#include <utility>

namespace tovrin {

/// The selectable keys of the DNS section; the word of each is its core key path.
enum class DnsOverrideKey {
    enable,
    listen,
    listenRoutingMark,
    useHosts,
    useSystemHosts,
    ipv6,
    ipv6Timeout,
    respectRules,
    preferH3,
    cacheAlgorithm,
    cacheMaxSize,
    enhancedMode,
    fakeIpRange,
    fakeIpRange6,
    fakeIpFilter,
    fakeIpFilterMode,
    fakeIpTtl,
    defaultNameserver,
    nameserverPolicy,
    nameserver,
    fallback,
    fallbackLazyQuery,
    proxyServerNameserver,
    proxyServerNameserverPolicy,
    directNameserver,
    directNameserverFollowPolicy,
    fallbackFilterGeoip,
    fallbackFilterGeoipCode,
    fallbackFilterGeosite,
    fallbackFilterIpcidr,
    fallbackFilterDomain,
};
template <> struct EnumInfo<DnsOverrideKey> {
    using E = DnsOverrideKey;
    static constexpr std::string_view typeName = "DnsOverrideKey";
    static constexpr std::array table{
        TOVRIN_MEMBER(enable, "enable"),
        TOVRIN_MEMBER(listen, "listen"),
        TOVRIN_MEMBER(listenRoutingMark, "listen-routing-mark"),
        TOVRIN_MEMBER(useHosts, "use-hosts"),
        TOVRIN_MEMBER(useSystemHosts, "use-system-hosts"),
        TOVRIN_MEMBER(ipv6, "ipv6"),
        TOVRIN_MEMBER(ipv6Timeout, "ipv6-timeout"),
        TOVRIN_MEMBER(respectRules, "respect-rules"),
        TOVRIN_MEMBER(preferH3, "prefer-h3"),
        TOVRIN_MEMBER(cacheAlgorithm, "cache-algorithm"),
        TOVRIN_MEMBER(cacheMaxSize, "cache-max-size"),
        TOVRIN_MEMBER(enhancedMode, "enhanced-mode"),
        TOVRIN_MEMBER(fakeIpRange, "fake-ip-range"),
        TOVRIN_MEMBER(fakeIpRange6, "fake-ip-range6"),
        TOVRIN_MEMBER(fakeIpFilter, "fake-ip-filter"),
        TOVRIN_MEMBER(fakeIpFilterMode, "fake-ip-filter-mode"),
        TOVRIN_MEMBER(fakeIpTtl, "fake-ip-ttl"),
        TOVRIN_MEMBER(defaultNameserver, "default-nameserver"),
        TOVRIN_MEMBER(nameserverPolicy, "nameserver-policy"),
        TOVRIN_MEMBER(nameserver, "nameserver"),
        TOVRIN_MEMBER(fallback, "fallback"),
        TOVRIN_MEMBER(fallbackLazyQuery, "fallback-lazy-query"),
        TOVRIN_MEMBER(proxyServerNameserver, "proxy-server-nameserver"),
        TOVRIN_MEMBER(proxyServerNameserverPolicy, "proxy-server-nameserver-policy"),
        TOVRIN_MEMBER(directNameserver, "direct-nameserver"),
        TOVRIN_MEMBER(directNameserverFollowPolicy, "direct-nameserver-follow-policy"),
        TOVRIN_MEMBER(fallbackFilterGeoip, "fallback-filter.geoip"),
        TOVRIN_MEMBER(fallbackFilterGeoipCode, "fallback-filter.geoip-code"),
        TOVRIN_MEMBER(fallbackFilterGeosite, "fallback-filter.geosite"),
        TOVRIN_MEMBER(fallbackFilterIpcidr, "fallback-filter.ipcidr"),
        TOVRIN_MEMBER(fallbackFilterDomain, "fallback-filter.domain"),
    };
};
static_assert(enumTableInOrder<DnsOverrideKey>());

using DnsOverrideKeys = OverrideKeySet<DnsOverrideKey>;

/// A policy map: domain or "rule-set:" matcher to servers, in stored order.
using PolicyMap = QList<std::pair<QString, QString>>;

/// @brief The core's "fallback-filter" map inside "dns".
struct FallbackFilter {
    bool geoip = true;
    QString geoipCode;
    QStringList geosite;
    QStringList ipcidr;
    QStringList domain;

    bool operator==(const FallbackFilter &) const = default;
    [[nodiscard]] std::size_t hash() const;
    [[nodiscard]] QString toString() const;

    /// All five keys, in declaration order.
    [[nodiscard]] Json toJson() const;
    /// Absent or null keys take their defaults; a value of the wrong form throws.
    [[nodiscard]] static FallbackFilter fromJson(const Json &json);
};

/// @brief The core's "dns" section. Default-constructed, it is the default
/// section of the app-wide patch and of every profile override.
struct Dns {
    bool enable = false;
    QString listen;
    std::int64_t listenRoutingMark = 0;
    bool preferH3 = false;
    bool useHosts = true;
    bool useSystemHosts = true;
    bool respectRules = false;
    bool ipv6 = false;
    std::int64_t ipv6Timeout = 100;
    DnsCacheAlgorithm cacheAlgorithm = DnsCacheAlgorithm::lru;
    std::int64_t cacheMaxSize = 4096;
    QStringList defaultNameserver = defaultDefaultNameservers();
    DnsMode enhancedMode = DnsMode::redirHost;
    QString fakeIpRange = QStringLiteral("198.18.0.1/16");
    QString fakeIpRange6;
    QStringList fakeIpFilter = defaultFakeIpFilter();
    FakeIpFilterMode fakeIpFilterMode = FakeIpFilterMode::blacklist;
    std::int64_t fakeIpTtl = 1;
    PolicyMap nameserverPolicy;
    QStringList nameserver = defaultNameservers();
    QStringList fallback;
    bool fallbackLazyQuery = false;
    QStringList proxyServerNameserver;
    PolicyMap proxyServerNameserverPolicy;
    QStringList directNameserver;
    bool directNameserverFollowPolicy = false;
    FallbackFilter fallbackFilter;

    /// Plain IPv4 resolvers that resolve the other servers' names.
    [[nodiscard]] static QStringList defaultDefaultNameservers();
    /// One DNS-over-HTTPS URL and one DNS-over-TLS server.
    [[nodiscard]] static QStringList defaultNameservers();
    /// Host names of the system's connectivity probe, answered with real addresses.
    [[nodiscard]] static QStringList defaultFakeIpFilter();

    bool operator==(const Dns &) const = default;
    [[nodiscard]] std::size_t hash() const;
    [[nodiscard]] QString toString() const;

    /// All 27 keys in declaration order, empty values included.
    [[nodiscard]] Json toJson() const;
    /// Strict: absent or null keys take their defaults; a value of the wrong
    /// form (or an unknown word) throws.
    [[nodiscard]] static Dns fromJson(const Json &json);
    /// Tolerant: damaged entries are dropped (logged as "dns config") and take
    /// their defaults.
    [[nodiscard]] static Dns safeDnsFromJson(const Json &json);

    /// The section as the core reads it: policy values holding several servers
    /// become lists.
    [[nodiscard]] Json coreJson() const;
    /// Only the selected keys, as a core map. With `keepEmpty`, a selected empty
    /// value is written too (clearing the profile's own), except "nameserver",
    /// which is never written empty.
    [[nodiscard]] Json overrideJson(const DnsOverrideKeys &keys, bool keepEmpty = false) const;
};

/// The keys an app-wide patch stored before key selection existed had in effect.
[[nodiscard]] const DnsOverrideKeys &legacyDnsOverrideKeys();

/// Of the selected keys, those a profile takes from the app-wide patch (listen,
/// ipv6, enhanced mode, the fake-IP filter and its mode, and the five server
/// lists), in their selected order. The single DNS switch of older versions
/// stood for the same keys.
[[nodiscard]] DnsOverrideKeys profileDnsOverrideKeys(const DnsOverrideKeys &selected);

/// A stored app-wide patch with "dns" but no "dns-override-keys" gains the
/// legacy key list; any "dns-override-keys" (even null), or no "dns", leaves it
/// as it is.
[[nodiscard]] Json withLegacyDnsOverrideKeys(const Json &patch);

/// Splits every policy value at runs of ",", " " and ";" into a list when it
/// names two or more servers; a single server stays the stored text unchanged.
[[nodiscard]] Json splitPolicyServers(const PolicyMap &policy);

/// Lays an override over a base "dns" map: the override's keys replace the
/// base's whole (keeping their place), except "fallback-filter", whose entries
/// are merged when both are maps.
[[nodiscard]] Json mergeDnsOverride(const Json &base, const Json &override);

/// The section switched on when a profile's own DNS is off: fake-IP mode with
/// two DNS-over-HTTPS servers. Only enable, enhanced-mode and nameserver are used.
[[nodiscard]] const Dns &fallbackDns();

} // namespace tovrin
