#pragma once

#include "models/profile_overrides.h"
#include "models/references.h"

#include <QStringList>

namespace tovrin {

/// @brief The rule sets and proxy providers that a profile's overrides refer
/// to: "rule-set:" matchers in the DNS policy keys, the fake-IP filter and
/// the sniffer's matcher lists, rule lines in a fake-IP filter in rule mode,
/// and the keys of the proxy-provider options.
struct ProfileOverridesReferences {
    /// The rule sets that the selected keys use, each once, in order of first
    /// appearance. Keys that are not selected contribute nothing; the values
    /// of the policy maps are never searched.
    [[nodiscard]] static QStringList ruleSets(const ProfileOverrides &overrides);

    /// A copy with rule-set names replaced everywhere, selected or not. Two
    /// policy keys that become equal keep one entry, at the first one's
    /// place, with the later one's value.
    [[nodiscard]] static ProfileOverrides renamedRuleSets(const ProfileOverrides &overrides, const RenameMap &renames);

    /// A copy with the proxy-provider option keys renamed. Two keys that
    /// become equal keep one entry, at the first one's place, with the later
    /// one's options.
    [[nodiscard]] static ProfileOverrides renamedProxyProviders(
        const ProfileOverrides &overrides, const RenameMap &renames);
};

} // namespace tovrin
