#pragma once

// A profile's own overrides of the DNS, NTP, sniffer and TUN sections, each a
// whole section plus the keys chosen to impose, and the options of the proxy
// providers a custom profile uses.

#include "base/json.h"
#include "enum/enum.h"
#include "models/dns.h"
#include "models/ntp.h"
#include "models/sniffer.h"
#include "models/tun.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>

namespace tovrin {

/// @brief Health checking of one provider; every field may be unset.
struct ProviderHealthCheck {
    std::optional<QString> url;
    std::optional<std::int64_t> interval;
    std::optional<std::int64_t> timeout;
    std::optional<bool> lazy;
    std::optional<QString> expectedStatus;

    bool operator==(const ProviderHealthCheck &) const = default;
    [[nodiscard]] std::size_t hash() const;
    [[nodiscard]] QString toString() const;
    /// Every key, nulls included.
    [[nodiscard]] Json toJson() const;
    [[nodiscard]] static ProviderHealthCheck fromJson(const Json &json);
};

/// @brief What the core changes in every proxy of one provider; every field may be unset.
struct ProviderOverride {
    std::optional<QString> additionalPrefix;
    std::optional<QString> additionalSuffix;
    std::optional<bool> udp;
    std::optional<bool> skipCertVerify;
    std::optional<IpVersion> ipVersion;

    bool operator==(const ProviderOverride &) const = default;
    [[nodiscard]] std::size_t hash() const;
    [[nodiscard]] QString toString() const;
    /// Every key, nulls included; "ip-version" by its word.
    [[nodiscard]] Json toJson() const;
    /// An "ip-version" word outside the enumeration throws.
    [[nodiscard]] static ProviderOverride fromJson(const Json &json);
};

/// @brief The options of one proxy provider of a custom profile.
struct ProxyProviderOptions {
    ProviderHealthCheck healthCheck;
    std::optional<QString> filter;
    std::optional<QString> excludeFilter;
    ProviderOverride proxyOverride;
    /// Kept for the screens; never given to the core.
    std::optional<QStringList> memberLayout;

    bool operator==(const ProxyProviderOptions &) const = default;
    [[nodiscard]] std::size_t hash() const;
    [[nodiscard]] QString toString() const;
    [[nodiscard]] Json toJson() const;
    [[nodiscard]] static ProxyProviderOptions fromJson(const Json &json);

    /// The options as the core's provider entry takes them: only what is set,
    /// empty texts counting as unset (except the filters); a health check is
    /// switched on and falls back to the default test URL.
    [[nodiscard]] Json definition() const;
};

/// @brief A profile's overrides. Default-constructed, it is what a new profile gets.
struct ProfileOverrides {
    Dns dns;
    DnsOverrideKeys dnsOverrideKeys;
    Ntp ntp;
    NtpOverrideKeys ntpOverrideKeys;
    Sniffer sniffer;
    SnifferOverrideKeys snifferOverrideKeys;
    ProfileTun tun;
    TunOverrideKeys tunOverrideKeys;
    /// Provider name to its options, in stored order.
    QList<std::pair<QString, ProxyProviderOptions>> proxyProviders;

    /// Key sets compare by content regardless of order (their own ==).
    bool operator==(const ProfileOverrides &) const = default;
    [[nodiscard]] std::size_t hash() const;
    [[nodiscard]] QString toString() const;

    /// The nine keys in field order.
    [[nodiscard]] Json toJson() const;
    /// Strict about the kind of each value; the sections salvage their own damage.
    [[nodiscard]] static ProfileOverrides fromJson(const Json &json);
    /// Tolerant: a damaged entry is dropped (logged as "profile overrides") and
    /// the other sections survive.
    [[nodiscard]] static ProfileOverrides safeFromJson(const Json &json);

    /// Lays this profile's TUN picks over the app-wide TUN override: a key
    /// picked here takes this profile's value, a key picked only app-wide the
    /// app-wide value; the key set is the app-wide one followed by this one's.
    [[nodiscard]] ProfileOverrides overAppTun(const ProfileTun &appTun, const TunOverrideKeys &appKeys) const;
};

} // namespace tovrin
