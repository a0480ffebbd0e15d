#pragma once

#include "base/json.h"
#include "enum/enum.h"

#include <QString>

#include <cstdint>
#include <optional>

namespace tovrin {

/// @brief A rule provider the user added: a rule set in a file of its own.
/// Rules refer to it by its label. Paths: see common/resource_files.h.
struct ClashProvider {
    std::int64_t id = 0;
    QString label;
    /// Where the rule set is downloaded from; empty for a local one.
    QString url;
    RuleProviderBehavior behavior = RuleProviderBehavior::classical;
    RuleProviderFormat format = RuleProviderFormat::yaml;
    std::optional<std::int64_t> order;

    bool operator==(const ClashProvider &) const = default;
    [[nodiscard]] size_t hash() const;
    [[nodiscard]] QString toString() const;

    /// MD5 of "<id>@<url>": the name of the downloaded file.
    [[nodiscard]] QString fileName() const;
    /// A domain or ipcidr rule set kept as YAML or text is compiled to the
    /// core's binary form before use.
    [[nodiscard]] bool isCompiled() const;
    /// The core's rule-provider entry for the file at the path.
    [[nodiscard]] Json definition(const QString &path) const;
    [[nodiscard]] bool isRemote() const { return !url.isEmpty(); }
    /// "rule_provider_<id>".
    [[nodiscard]] QString updatingKey() const;
};

} // namespace tovrin
