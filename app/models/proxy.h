#pragma once

#include "base/json.h"

#include <QString>

#include <optional>

namespace tovrin {

/// @brief One member of a proxy group as the core reports it. For a member
/// that is itself a group, `now` is that group's current choice.
struct Proxy {
    QString name;
    /// The core's own type word: a group type name or a proxy protocol.
    QString type;
    std::optional<QString> now;

    bool operator==(const Proxy &) const = default;
    [[nodiscard]] size_t hash() const;
    [[nodiscard]] QString toString() const;

    /// Throws JsonTypeError when "name" or "type" is not a string, or "now"
    /// is neither a string nor absent/null.
    static Proxy fromJson(const Json &json);
    [[nodiscard]] Json toJson() const;
};

} // namespace tovrin
