#pragma once

#include "base/date_time.h"
#include "base/json.h"

#include <QString>

#include <cstdint>
#include <optional>

namespace tovrin {

/// @brief A JavaScript file that rewrites a profile's configuration before it
/// is applied. Its file is named by its id (see common/resource_files.h).
struct Script {
    std::int64_t id = 0;
    QString label;
    /// When the file was last written by saveScript().
    DateTime lastUpdateTime;
    /// Where it is downloaded from; none for a script written in the app.
    std::optional<QString> url;
    std::optional<std::int64_t> order;

    bool operator==(const Script &) const = default;
    [[nodiscard]] size_t hash() const;
    [[nodiscard]] QString toString() const;
    /// "id", "label", "lastUpdateTime", "url", "order", nulls included.
    [[nodiscard]] Json toJson() const;

    /// "script_<id>": the key of a running download.
    [[nodiscard]] QString updatingKey() const;
};

} // namespace tovrin
