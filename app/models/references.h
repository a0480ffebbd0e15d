#pragma once

// Finding and renaming the rule-set (rule provider) and proxy-provider names
// that rules and profile overrides refer to.

#include "models/rule.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

namespace tovrin {

/// Old name to new name. Names compare exactly; a name that is not a key
/// stays as it is.
using RenameMap = QHash<QString, QString>;

/// @brief The rule sets one rule refers to: a RULE-SET rule's provider, and
/// the "(RULE-SET,<name>" parts nested inside a logic rule's content.
struct RuleReferences {
    /// In order of appearance, repeats kept.
    [[nodiscard]] static QStringList ruleSets(const Rule &rule);
    /// A copy with the names replaced through `renames`; every other
    /// character and field stays as it was.
    [[nodiscard]] static Rule renamedRuleSets(const Rule &rule, const RenameMap &renames);
};

// A "rule-set:" matcher: "rule-set:" in any letter case, then one or more
// rule-set names separated by ",". It stands in DNS policy keys, fake-IP
// filter entries and the sniffer's matcher lists. A policy key without a
// comma keeps any later ":" inside its single name; any other matcher ends its
// name list at the next ":".

/// Where the names of a matcher lie (start, end), or none for a text that is
/// no matcher.
[[nodiscard]] std::optional<std::pair<qsizetype, qsizetype>> ruleSetRange(const QString &text, bool policyKey = false);

/// The names of a matcher, in order and untrimmed ("rule-set:" alone gives
/// one empty name); none for a text that is no matcher.
[[nodiscard]] QStringList ruleSetsIn(const QString &text, bool policyKey = false);

/// The matcher with its names replaced; any other text unchanged.
[[nodiscard]] QString renamedRuleSetsIn(const QString &text, const RenameMap &renames, bool policyKey = false);

/// A fake-IP filter entry renamed, whichever way it is read: as a matcher,
/// as a rule line beginning with RULE-SET, and in nested RULE-SET parts.
[[nodiscard]] QString renamedFakeIpFilterEntry(const QString &entry, const RenameMap &renames);

} // namespace tovrin
