#pragma once

#include "base/json.h"
#include "enum/enum.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

namespace tovrin {

/// @brief One routing rule of the core, as the application keeps it.
///
/// The core reads a rule as one line: the type's core word, the payload and
/// the target joined by ",", then "src" and "no-resolve" for the types that
/// take parameters. parse() reads such a line, rawValue() writes it.
struct Rule {
    std::int64_t id = 0;
    /// The custom profile that owns the rule; none for a global (added) rule.
    std::optional<std::int64_t> profileId;
    RuleAction ruleAction = RuleAction::DOMAIN;
    /// The payload of every type but RULE-SET and MATCH.
    std::optional<QString> content;
    /// The target of every type but SUB-RULE.
    std::optional<QString> ruleTarget;
    /// RULE-SET only: the rule provider's name (its payload).
    std::optional<QString> ruleProvider;
    /// SUB-RULE only: the sub-rule set's name (its target).
    std::optional<QString> subRule;
    bool noResolve = false;
    bool src = false;
    /// Fractional order key; none or empty: not placed in the user's order yet.
    std::optional<QString> order;

    /// Field by field. Live lists compare the whole list on every change and
    /// most rules there are copies sharing their texts, so a text whose data
    /// is the very same is settled without reading it.
    [[nodiscard]] bool operator==(const Rule &other) const
    {
        return id == other.id && profileId == other.profileId && ruleAction == other.ruleAction
            && noResolve == other.noResolve && src == other.src && sameText(content, other.content)
            && sameText(ruleTarget, other.ruleTarget) && sameText(ruleProvider, other.ruleProvider)
            && sameText(subRule, other.subRule) && sameText(order, other.order);
    }
    [[nodiscard]] size_t hash() const;
    /// "Rule(id: ..., ...)", every field in declaration order.
    [[nodiscard]] QString toString() const;

    /// Reads a rule line. Never fails: an empty type word gives DOMAIN with
    /// target "DIRECT", an unknown type word reads as DOMAIN, missing fields
    /// give none. Without an id the rule gets a fresh one.
    static Rule parse(const QString &line, std::optional<std::int64_t> id = std::nullopt);

    /// The core's rule line.
    [[nodiscard]] QString rawValue() const;

    /// What is wrong with the payload for this rule type, or none. An empty
    /// payload is not this check's concern.
    [[nodiscard]] std::optional<RulePayloadError> payloadError() const;

    /// This rule, or a copy placed before `firstKey` (the order key of the
    /// first rule of the list it joins) when it has no order key yet.
    [[nodiscard]] Rule autoOrder(const std::optional<QString> &firstKey) const;

    /// The texts a rule search looks at: the type's member name and the line.
    [[nodiscard]] QStringList searchFields() const;

    /// Written only; nothing reads this form back. `profileId` is left out.
    [[nodiscard]] Json toJson() const;

private:
    static bool sameText(const std::optional<QString> &a, const std::optional<QString> &b)
    {
        if (a.has_value() != b.has_value()) {
            return false;
        }
        if (!a) {
            return true;
        }
        if (a->size() != b->size()) {
            return false;
        }
        return a->constData() == b->constData() || *a == *b;
    }
};

} // namespace tovrin

template <> struct std::hash<tovrin::Rule> {
    size_t operator()(const tovrin::Rule &rule) const noexcept { return rule.hash(); }
};
