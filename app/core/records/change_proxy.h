#pragma once

#include "base/json.h"

#include <QString>

#include <cstddef>

namespace tovrin {

/// @brief The argument of changeProxy: select `proxyName` in `groupName`.
struct ChangeProxyParams {
    QString groupName;
    QString proxyName;

    bool operator==(const ChangeProxyParams &) const = default;
    [[nodiscard]] std::size_t hash() const;
    [[nodiscard]] QString toString() const;
    /// "group-name", "proxy-name".
    [[nodiscard]] Json toJson() const;
};

/// @brief The core's answer to changeProxy.
struct ChangeProxyResult {
    QString message;
    bool changed = false;

    bool operator==(const ChangeProxyResult &) const = default;
    [[nodiscard]] std::size_t hash() const;
    [[nodiscard]] QString toString() const;
    [[nodiscard]] Json toJson() const;
    /// Both keys are optional: empty text and false.
    [[nodiscard]] static ChangeProxyResult fromJson(const Json &json);
};

} // namespace tovrin
