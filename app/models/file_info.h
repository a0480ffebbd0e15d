#pragma once

#include "base/date_time.h"

#include <QString>

#include <cstdint>
#include <optional>

namespace tovrin {

/// @brief Size and last modification (local time) of a cached file.
struct FileInfo {
    std::int64_t size = 0;
    std::optional<DateTime> lastModified;

    bool operator==(const FileInfo &) const = default;
    [[nodiscard]] size_t hash() const;
    /// "FileInfo(size: <n>, lastModified: <time or null>)".
    [[nodiscard]] QString toString() const;
};

} // namespace tovrin
