#pragma once

// The live list of the global rules, with the rule operations that keep the
// fractional order keys consistent.

#include "base/indexing.h"
#include "database/optimistic_writes.h"
#include "models/rule.h"

#include <QSet>

namespace tovrin {

/// @brief The rule operations of a rule-list notifier: put one, put many on
/// top, delete many and move one. A list stores a rule through persistRule.
class RuleListMixin : public OptimisticMixin<Rule> {
public:
    /// Insert or replace one rule; a rule without a key goes before the first.
    void put(const Rule &rule);
    /// The rules on top of the list, in the given order, in one transaction.
    void putAll(const QList<Rule> &rules);
    void delAll(const QSet<std::int64_t> &ids);
    /// Moves the rule at oldIndex to newIndex (an index after the removal).
    /// Throws OrderKeyError, before anything changes, when the neighbours'
    /// keys leave no room between them.
    void order(qsizetype oldIndex, qsizetype newIndex);

    using RuleWriter = std::function<QCoro::Task<std::int64_t>(SqlExecutor &, Rule)>;

    /// Stores one rule; the row id.
    QCoro::Task<std::int64_t> persistRule(SqlExecutor &executor, Rule rule)
    {
        return ruleWriter()(executor, std::move(rule));
    }

protected:
    /// What persistRule runs. Writes that outlive the notifier (an
    /// auto-disposed list goes while its write runs) hold this, not the
    /// notifier.
    [[nodiscard]] virtual RuleWriter ruleWriter() const = 0;

    [[nodiscard]] Database &db() const { return *this->ref().read(profileDatabaseProvider); }
};

/// @brief The global rules (rules of no profile), in key order.
class GlobalRules final : public RuleListMixin {
public:
    QCoro::Task<QList<Rule>> build() override;

protected:
    [[nodiscard]] RuleWriter ruleWriter() const override;

private:
    Database *database_ = nullptr;
};

extern const NotifierProvider<GlobalRules> globalRulesProvider;

} // namespace tovrin
