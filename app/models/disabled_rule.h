#pragma once

#include "models/record_hash.h"

#include <QString>

#include <cstdint>

namespace tovrin {

/// @brief The rule ruleId is switched off in the profile profileId.
struct DisabledRule {
    std::int64_t profileId = 0;
    std::int64_t ruleId = 0;

    bool operator==(const DisabledRule &) const = default;
    [[nodiscard]] size_t hash() const { return hashFields(profileId, ruleId); }
    /// "DisabledRule(profileId: <n>, ruleId: <n>)".
    [[nodiscard]] QString toString() const
    {
        return QStringLiteral("DisabledRule(profileId: %1, ruleId: %2)").arg(profileId).arg(ruleId);
    }
};

} // namespace tovrin
