#pragma once

// The core's "sniffer" section as the application edits it, its selectable
// override keys, and the merge of a sniffer override into a profile's own map.

#include "base/json.h"
#include "models/override_key.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <optional>
#include <utility>

namespace tovrin {

/// @brief Per-protocol sniffing settings: one entry of "sniff".
struct SnifferConfig {
    /// Ports or port ranges, each as text.
    QStringList ports;
    /// Overrides the section's override-destination for this protocol.
    std::optional<bool> overrideDest;

    bool operator==(const SnifferConfig &) const = default;
    [[nodiscard]] std::size_t hash() const;
    [[nodiscard]] QString toString() const;

    /// "ports" always; "override-destination" only when set.
    [[nodiscard]] Json toJson() const;
    /// Ports of any JSON kind become their text (443 becomes "443").
    [[nodiscard]] static SnifferConfig fromJson(const Json &json);
};

/// The selectable keys of the sniffer section; the word of each is its core
/// key path, "sniff.<protocol>" for the three protocol entries.
enum class SnifferOverrideKey {
    enable,
    overrideDest,
    forceDnsMapping,
    parsePureIp,
    forceDomain,
    skipDomain,
    skipSrcAddress,
    skipDstAddress,
    sniffHttp,
    sniffTls,
    sniffQuic,
};
template <> struct EnumInfo<SnifferOverrideKey> {
    using E = SnifferOverrideKey;
    static constexpr std::string_view typeName = "SnifferOverrideKey";
    static constexpr std::array table{
        TOVRIN_MEMBER(enable, "enable"),
        TOVRIN_MEMBER(overrideDest, "override-destination"),
        TOVRIN_MEMBER(forceDnsMapping, "force-dns-mapping"),
        TOVRIN_MEMBER(parsePureIp, "parse-pure-ip"),
        TOVRIN_MEMBER(forceDomain, "force-domain"),
        TOVRIN_MEMBER(skipDomain, "skip-domain"),
        TOVRIN_MEMBER(skipSrcAddress, "skip-src-address"),
        TOVRIN_MEMBER(skipDstAddress, "skip-dst-address"),
        TOVRIN_MEMBER(sniffHttp, "sniff.HTTP"),
        TOVRIN_MEMBER(sniffTls, "sniff.TLS"),
        TOVRIN_MEMBER(sniffQuic, "sniff.QUIC"),
    };
};
static_assert(enumTableInOrder<SnifferOverrideKey>());

using SnifferOverrideKeys = OverrideKeySet<SnifferOverrideKey>;

/// @brief The core's "sniffer" section.
struct Sniffer {
    bool enable = false;
    bool overrideDest = true;
    bool forceDnsMapping = true;
    bool parsePureIp = true;
    /// The four matcher lists may hold "rule-set:" matchers.
    QStringList forceDomain;
    QStringList skipDomain;
    QStringList skipSrcAddress;
    QStringList skipDstAddress;
    /// Protocol name as stored ("HTTP", "TLS", "QUIC") to its settings.
    QList<std::pair<QString, SnifferConfig>> sniff;

    bool operator==(const Sniffer &) const = default;
    [[nodiscard]] std::size_t hash() const;
    [[nodiscard]] QString toString() const;

    /// All nine keys in declaration order.
    [[nodiscard]] Json toJson() const;
    /// Strict: absent or null keys take their defaults; other wrong forms throw.
    [[nodiscard]] static Sniffer fromJson(const Json &json);
    /// Tolerant: damaged entries are dropped (logged as "sniffer config").
    [[nodiscard]] static Sniffer safeSnifferFromJson(const Json &json);

    /// The entry of a protocol key ("sniff.TLS": exactly "TLS"), or one with no ports.
    [[nodiscard]] SnifferConfig sniffOf(SnifferOverrideKey key) const;
    /// The section as a core map, "sniff" holding exactly HTTP, TLS and QUIC.
    [[nodiscard]] Json coreJson() const;
    /// Only the selected keys; selected empty lists are left out.
    [[nodiscard]] Json overrideJson(const SnifferOverrideKeys &keys) const;
};

/// The protocol map of a core "sniffer" map: its "sniff" when that has entries,
/// else the older "sniffing" list (upper-cased names) with "port-whitelist"
/// as every protocol's ports.
[[nodiscard]] Json rawSniff(const Json &sniffer);

/// Lays a sniffer override over a profile's "sniffer" map. A protocol the
/// override names replaces the profile's entry of that name in any letter
/// case; the profile's other protocols stay (older form converted); every
/// other key replaces the base's whole.
[[nodiscard]] Json mergeSnifferOverride(const Json &base, const Json &override);

} // namespace tovrin
