#pragma once

#include "base/json.h"
#include "enum/enum.h"

#include <QString>

#include <cstddef>

namespace tovrin {

/// @brief One event the core pushes inside a "message" callback. The data
/// is read into its typed form only when the event is delivered.
struct CoreEvent {
    CoreEventType type = CoreEventType::log;
    Json data;

    bool operator==(const CoreEvent &) const = default;
    [[nodiscard]] std::size_t hash() const;
    [[nodiscard]] QString toString() const;
    /// "type", "data".
    [[nodiscard]] Json toJson() const;
    /// "type" must be one of the ten words, letter case included; "data" is
    /// taken unchanged (null when missing).
    [[nodiscard]] static CoreEvent fromJson(const Json &json);
};

} // namespace tovrin
