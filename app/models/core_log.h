#pragma once

#include "base/json.h"
#include "enum/enum.h"

#include <QString>

namespace tovrin {

/// @brief One log line of the core, stamped with the time it was read.
struct Log {
    LogLevel logLevel = LogLevel::info;
    QString payload;
    /// Local time of reading, "yyyy-MM-dd HH:mm:ss".
    QString dateTime;

    bool operator==(const Log &) const = default;
    [[nodiscard]] size_t hash() const;
    [[nodiscard]] QString toString() const;
    /// Reads the core's "LogLevel" (info when missing) and "Payload"; the
    /// time is always the time of this reading, never the input's "dateTime".
    /// A level word outside the five throws.
    static Log fromJson(const Json &json);
    /// "LogLevel", "Payload", "dateTime".
    [[nodiscard]] Json toJson() const;
};

/// The current local time as a log line's time text.
[[nodiscard]] QString logDateTime();

} // namespace tovrin
