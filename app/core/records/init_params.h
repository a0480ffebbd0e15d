#pragma once

#include "base/json.h"

#include <QString>

#include <cstddef>
#include <cstdint>

namespace tovrin {

/// @brief The argument of initClash: where the core keeps its files, and
/// the application's data version.
struct InitParams {
    QString homeDir;
    std::int64_t version = 0;

    bool operator==(const InitParams &) const = default;
    [[nodiscard]] std::size_t hash() const;
    [[nodiscard]] QString toString() const;
    /// "home-dir", "version".
    [[nodiscard]] Json toJson() const;
};

} // namespace tovrin
