#pragma once

#include "base/json.h"
#include "enum/enum.h"

#include <QString>

namespace tovrin {

/// The card type of a stored value, older words ("expand", "shrink", "min")
/// included; anything else is `standard`. Never fails.
[[nodiscard]] ProxyCardType proxyCardTypeSafeFromJson(const Json &value);
/// The icon style of a stored value, older words ("standard", "icon",
/// "none") included; anything else is `filled`. Never fails.
[[nodiscard]] ProxiesIconStyle proxiesIconStyleSafeFromJson(const Json &value);

/// @brief How the proxy lists are laid out and sorted.
struct ProxiesStyleProps {
    ProxiesType type = ProxiesType::list;
    ProxiesSortType sortType = ProxiesSortType::none;
    ProxiesLayout layout = ProxiesLayout::standard;
    ProxiesIconStyle iconStyle = ProxiesIconStyle::filled;
    ProxyCardType cardType = ProxyCardType::standard;
    bool hideTimeoutProxies = false;

    bool operator==(const ProxiesStyleProps &) const = default;
    [[nodiscard]] std::size_t hash() const;
    [[nodiscard]] QString toString() const;

    /// Every key in declaration order, in the current words.
    [[nodiscard]] Json toJson() const;
    /// Null gives the default; throws on a value it rejects.
    [[nodiscard]] static ProxiesStyleProps fromJson(const Json &json);
};

} // namespace tovrin
