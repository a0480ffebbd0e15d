#pragma once

#include "base/json.h"
#include "models/custom_proxy.h"
#include "models/proxy_group.h"

#include <QList>
#include <QSet>
#include <QString>

#include <cstdint>
#include <utility>
#include <vector>

/// @brief The "proxies" list of a custom profile's configuration: the user's
/// custom proxies that a group lists, each with its dialer link ("dialer-proxy")
/// unless that link would make the core dial in a circle.

namespace tovrin {

/// Custom proxy id to the name of the proxy or group it dials through.
using ProxyDialerLinks = QList<std::pair<std::int64_t, QString>>;
/// Proxy name to the name it dials through, in insertion order.
using DialerMap = QList<std::pair<QString, QString>>;

/// One definition per custom proxy that a group lists, in custom-proxy
/// order (a JSON array). A link that closes a loop is dropped and logged as
/// "Dropped the dialer of <name>: <target> leads back to it"; a stored
/// "dialer-proxy" without a live link is removed.
[[nodiscard]] Json appProxiesPayload(
    const QList<CustomProxy> &proxies, const ProxyDialerLinks &dialers, const QList<ProxyGroup> &groups);

/// @brief The proxies whose dialer link closes a loop: the target reaches the
/// proxy again over dialer links, group member lists and the groups that
/// take in every proxy.
class DialLoops {
public:
    [[nodiscard]] static QSet<QString> of(const QList<ProxyGroup> &groups, const DialerMap &dialers);
};

/// Strongly connected components of a graph given as successor lists: one
/// component number per node, numbered in the order they complete, so every
/// component reachable from c has a smaller number than c. Runs without
/// recursion, so graph depth is bounded by memory, not by the stack.
[[nodiscard]] std::vector<int> componentsOf(const std::vector<std::vector<int>> &adjacency);

} // namespace tovrin
