#pragma once

#include "base/json.h"
#include "enum/enum.h"

#include <QList>
#include <QString>

#include <cstdint>
#include <optional>
#include <variant>

namespace tovrin {

/// @brief A proxy the user defines by hand: the core's own proxy entry (its
/// "name" is the proxy's name everywhere else) and its place in the list.
struct CustomProxy {
    std::int64_t id = 0;
    /// The core's proxy entry as entered, with the core's own keys.
    Json definition = Json::object();
    std::optional<QString> order;
    /// The fields marked as empty options; a set kept in insertion order.
    QList<ProxyField> emptyOptions;

    /// `definition` compares as a map (key by key, deeply) and `emptyOptions`
    /// as a set: neither depends on order.
    bool operator==(const CustomProxy &other) const;
    [[nodiscard]] size_t hash() const;
    [[nodiscard]] QString toString() const;

    /// Written only; nothing reads this form back.
    [[nodiscard]] Json toJson() const;
};

/// @brief A per-profile link that makes one custom proxy dial out through
/// another proxy or group (the core's "dialer-proxy" of that proxy).
struct ProxyDialer {
    std::int64_t profileId = 0;
    /// The `id` of the CustomProxy that dials out.
    std::int64_t proxyId = 0;
    /// The proxy or group it dials through.
    QString target;

    bool operator==(const ProxyDialer &) const = default;
    [[nodiscard]] size_t hash() const;
    [[nodiscard]] QString toString() const;
};

/// A dialer link that lies on a loop of links: `proxy`'s link to `target`.
struct DialerLoopIssue {
    QString proxy;
    QString target;

    bool operator==(const DialerLoopIssue &) const = default;
    [[nodiscard]] size_t hash() const;
    [[nodiscard]] QString toString() const;
};

/// @brief A problem found in a custom profile's proxies. A closed family;
/// the dialer loop is its only kind today.
class CustomIssue {
public:
    using Kind = std::variant<DialerLoopIssue>;

    CustomIssue(DialerLoopIssue issue) // NOLINT(google-explicit-constructor): every variant is an issue
        : kind_(std::move(issue))
    {
    }

    static CustomIssue dialerLoop(QString proxy, QString target)
    {
        return DialerLoopIssue{std::move(proxy), std::move(target)};
    }

    [[nodiscard]] const Kind &kind() const { return kind_; }

    bool operator==(const CustomIssue &) const = default;
    [[nodiscard]] size_t hash() const;
    /// "CustomIssue.dialerLoop(proxy: A, target: B)".
    [[nodiscard]] QString toString() const;

private:
    Kind kind_;
};

} // namespace tovrin

template <> struct std::hash<tovrin::CustomProxy> {
    size_t operator()(const tovrin::CustomProxy &value) const noexcept { return value.hash(); }
};
template <> struct std::hash<tovrin::ProxyDialer> {
    size_t operator()(const tovrin::ProxyDialer &value) const noexcept { return value.hash(); }
};
template <> struct std::hash<tovrin::CustomIssue> {
    size_t operator()(const tovrin::CustomIssue &value) const noexcept { return value.hash(); }
};
