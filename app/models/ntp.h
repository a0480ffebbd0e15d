#pragma once

// The core's "ntp" section and its selectable override keys.

#include "base/json.h"
#include "models/override_key.h"

#include <QString>

#include <cstddef>
#include <cstdint>

namespace tovrin {

/// The selectable keys of the NTP section; the word of each is its core key.
enum class NtpOverrideKey {
    enable,
    server,
    port,
    interval,
    dialerProxy,
    writeToSystem,
};
template <> struct EnumInfo<NtpOverrideKey> {
    using E = NtpOverrideKey;
    static constexpr std::string_view typeName = "NtpOverrideKey";
    static constexpr std::array table{
        TOVRIN_MEMBER(enable, "enable"),
        TOVRIN_MEMBER(server, "server"),
        TOVRIN_MEMBER(port, "port"),
        TOVRIN_MEMBER(interval, "interval"),
        TOVRIN_MEMBER(dialerProxy, "dialer-proxy"),
        TOVRIN_MEMBER(writeToSystem, "write-to-system"),
    };
};
static_assert(enumTableInOrder<NtpOverrideKey>());

using NtpOverrideKeys = OverrideKeySet<NtpOverrideKey>;

/// @brief The core's time-synchronisation section.
struct Ntp {
    bool enable = false;
    QString server = QStringLiteral("time.apple.com");
    std::int64_t port = 123;
    std::int64_t interval = 30;
    /// Proxy that reaches the time server; empty for none.
    QString dialerProxy;
    bool writeToSystem = false;

    bool operator==(const Ntp &) const = default;
    [[nodiscard]] std::size_t hash() const;
    [[nodiscard]] QString toString() const;

    /// All six keys in declaration order.
    [[nodiscard]] Json toJson() const;
    /// Strict: absent or null keys take their defaults; other wrong forms throw.
    [[nodiscard]] static Ntp fromJson(const Json &json);
    /// Tolerant: damaged entries are dropped (logged as "ntp config").
    [[nodiscard]] static Ntp safeNtpFromJson(const Json &json);

    /// Only the selected keys; an empty selected text is left out.
    [[nodiscard]] Json overrideJson(const NtpOverrideKeys &keys) const;
};

} // namespace tovrin
