#pragma once

#include <QString>
#include <QStringList>

#include <cstddef>
#include <cstdint>

namespace tovrin {

/// @brief What the system-proxy manager applies.
struct ProxyState {
    /// True while the proxy runs and is not suspended.
    bool isStart = false;
    bool systemProxy = false;
    /// The bypass list; the name is the one the rest of the system knows it by.
    QStringList bassDomain;
    /// The mixed port of the app-wide patch.
    std::int64_t port = 0;

    bool operator==(const ProxyState &) const = default;
    [[nodiscard]] std::size_t hash() const;
    [[nodiscard]] QString toString() const;
};

/// @brief The two network settings the proxy state depends on; selecting this
/// out of the network settings recomputes the proxy state only when one of
/// them changes.
struct SystemProxySelectorState {
    bool systemProxy = false;
    QStringList bypassDomain;

    bool operator==(const SystemProxySelectorState &) const = default;
    [[nodiscard]] std::size_t hash() const;
    [[nodiscard]] QString toString() const;
};

} // namespace tovrin

template <> struct std::hash<tovrin::ProxyState> {
    size_t operator()(const tovrin::ProxyState &state) const noexcept { return state.hash(); }
};
template <> struct std::hash<tovrin::SystemProxySelectorState> {
    size_t operator()(const tovrin::SystemProxySelectorState &state) const noexcept { return state.hash(); }
};
