/*
 * Applies edits to an ordered list of rules: the next list is computed in memory and handed to
 * optimistic() together with a callback that starts the matching database write. A rule's place is
 * its order key, so a put or a move writes one row and leaves its neighbours alone. The callbacks
 * capture the Database pointer and copies of the data, not the notifier, because a write may
 * outlive an auto-disposed list. GlobalRules supplies the stored rows through build() and the row
 * writer through ruleWriter().
 */
#include "database/rule_lists.h"

#include "base/list_ext.h"

namespace tovrin {

const NotifierProvider<GlobalRules> globalRulesProvider(
    QStringLiteral("globalRulesProvider"), ProviderLifetime::autoDispose);

namespace {

QCoro::Task<void> persistOneRule(QCoro::Task<std::int64_t> write)
{
    co_await std::move(write);
}

// Both writer and rules are taken by value so that the coroutine owns them while it is suspended;
// executor is a reference and must stay alive until the last write ends.
QCoro::Task<void> putRulesInOrder(SqlExecutor &executor, RuleListMixin::RuleWriter writer, QList<Rule> rules)
{
    for (const Rule &rule : rules) {
        QCoro::Task<std::int64_t> write = writer(executor, rule);
        co_await std::move(write);
    }
}

QCoro::Task<void> putRulesInTransaction(Database *db, RuleListMixin::RuleWriter writer, QList<Rule> rules)
{
    std::function<QCoro::Task<void>(SqlExecutor &)> body
        = [writer, rules](SqlExecutor &executor) { return putRulesInOrder(executor, writer, rules); };
    co_await db->transaction<void>(std::move(body));
}

QCoro::Task<void> deleteRules(Database *db, QList<std::int64_t> ids)
{
    const RulesDao dao = db->rulesDao();
    QCoro::Task<void> write = dao.delRules(*db, ids);
    co_await std::move(write);
}

QCoro::Task<void> writeRuleOrder(Database *db, QString key, std::int64_t id)
{
    const RulesDao dao = db->rulesDao();
    QCoro::Task<std::int64_t> write = dao.order(*db, key, id);
    co_await std::move(write);
}

// The write goes through executor rather than db, so it joins the transaction that putAll opens;
// put passes the database itself.
QCoro::Task<std::int64_t> putGlobalRule(Database *db, SqlExecutor &executor, Rule rule)
{
    const RulesDao dao = db->rulesDao();
    QCoro::Task<std::int64_t> write = dao.putRule(executor, rule);
    const std::int64_t id = co_await std::move(write);
    co_return id;
}

} // namespace

void RuleListMixin::put(const Rule &rule)
{
    const QList<Rule> current = value();
    const std::optional<QString> firstKey = current.isEmpty() ? std::nullopt : current.first().order;
    const Rule placed = rule.autoOrder(firstKey);
    QList<Rule> next = ListExt::copyAndPut(current, placed, [&](const Rule &r) { return r.id == placed.id; });
    Database *database = &db();
    RuleWriter writer = ruleWriter();
    // The callback stores placed, not rule, so the row gets the same order key as the entry in
    // memory.
    optimistic(std::move(next), [writer, database, placed] {
        QCoro::Task<std::int64_t> write = writer(*database, placed);
        return persistOneRule(std::move(write));
    });
}

void RuleListMixin::putAll(const QList<Rule> &rules)
{
    if (rules.isEmpty()) {
        return;
    }
    const QList<Rule> current = value();
    const std::optional<QString> firstKey = current.isEmpty() ? std::nullopt : current.first().order;
    const QList<QString> keys = indexing.generateNKeysBetween(firstKey, static_cast<int>(rules.size()));
    QList<Rule> placed;
    placed.reserve(rules.size());
    for (qsizetype i = 0; i < rules.size(); ++i) {
        Rule rule = rules[i];
        rule.order = keys[i];
        placed.append(std::move(rule));
    }
    QList<Rule> next = placed + current;
    Database *database = &db();
    RuleWriter writer = ruleWriter();
    optimistic(std::move(next), [writer, database, placed] { return putRulesInTransaction(database, writer, placed); });
}

void RuleListMixin::delAll(const QSet<std::int64_t> &ids)
{
    const QSet<std::int64_t> gone = ids;
    QList<Rule> next;
    for (const Rule &rule : value()) {
        if (!gone.contains(rule.id)) {
            next.append(rule);
        }
    }
    const QList<std::int64_t> idList(gone.begin(), gone.end());
    Database *database = &db();
    optimistic(std::move(next), [database, idList] { return deleteRules(database, idList); });
}

void RuleListMixin::order(qsizetype oldIndex, qsizetype newIndex)
{
    // Moving index 0 to 2 in [A, B, C] gives [B, C, A]: before is C's key and after is empty,
    // since 3 < 3 is false. The neighbours are therefore read from the reordered list, not from
    // value().
    QList<Rule> next = ListExt::copyAndReorder(value(), oldIndex, newIndex);
    const std::optional<QString> before = newIndex > 0 ? next[newIndex - 1].order : std::nullopt;
    const std::optional<QString> after = newIndex + 1 < next.size() ? next[newIndex + 1].order : std::nullopt;
    const QString key = indexing.generateKeyBetween(before, after);
    next[newIndex].order = key;
    const std::int64_t id = next[newIndex].id;
    Database *database = &db();
    optimistic(std::move(next), [database, key, id] { return writeRuleOrder(database, key, id); });
}

QCoro::Task<QList<Rule>> GlobalRules::build()
{
    database_ = ref().watch(profileDatabaseProvider);
    Query<Rule> query = database_->rulesDao().queryGlobalRules();
    QList<Rule> list = co_await settled(std::move(query));
    co_return list;
}

RuleListMixin::RuleWriter GlobalRules::ruleWriter() const
{
    // A local copy makes the lambda capture the pointer instead of this. It is null until build()
    // has run, so writes need the list built first.
    Database *db = database_;
    return [db](SqlExecutor &executor, Rule rule) { return putGlobalRule(db, executor, std::move(rule)); };
}

} // namespace tovrin
