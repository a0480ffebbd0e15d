/*
 * Builds the SQL behind the data access objects and turns result rows into application records
 * through the conversions. Reads become a Query or a task; writes either run on the SqlExecutor
 * passed in, which may be a transaction, or are collected in a Batch that runs later. Hand-written
 * statements name the tables they change. Profiles need extra steps, because their keys are
 * awaited from the AgeKeyStore outside the SQL. Restoring ties the parts together: the whole batch
 * is prepared first, then run in one transaction that also removes orphaned rows.
 */
#include "database/daos.h"

#include "base/common_print.h"
#include "base/indexing.h"
#include "models/references.h"

namespace tovrin {

namespace {

// Both markers are filled in a single pass, so a percent sign inside the rest, as in a LIKE
// clause, is not taken for a marker.
QString selectAll(const TableDef &table, const QString &rest)
{
    return QStringLiteral("SELECT * FROM %1 %2").arg(quoteName(QString::fromLatin1(table.name)), rest);
}

// Lists only the row type's own table as a source, so a statement that also reads another table
// has to go through plainQuery and name both.
template <class Raw, class T>
Query<T> readableQuery(Database &db, const QString &rest, SqlArgs args, std::function<T(const Raw &)> convert)
{
    const TableDef &table = Raw::table();
    return Query<T>(db, selectAll(table, rest), std::move(args), {QString::fromLatin1(table.name)},
        TableInfoExt::readable<Raw, T>(std::move(convert)));
}

// The caller lists the tables, and the list has to cover subqueries as well: queryAddedRules reads
// disabled_rules in one.
template <class Raw, class T>
Query<T> plainQuery(
    Database &db, const QString &rest, SqlArgs args, QStringList tables, std::function<T(const Raw &)> convert)
{
    return Query<T>(db, selectAll(Raw::table(), rest), std::move(args), std::move(tables),
        TableInfoExt::plain<Raw, T>(std::move(convert)));
}

// Only queues the upsert; nothing reaches the database until the batch is run. The companion is
// turned into SQL and arguments at once, so it need not outlive the call.
template <class Companion> void addPut(Batch &batch, const Companion &companion)
{
    BatchStatement statement = upsertStatement(Companion::table(), companion.toColumns());
    batch.add(std::move(statement.sql), std::move(statement.args), std::move(statement.updates));
}

QList<TableUpdate> changes(const char *table, UpdateKind kind)
{
    return {TableUpdate{QString::fromLatin1(table), kind}};
}

/// The ids split into chunks of at most 900, in order.
QList<QList<std::int64_t>> chunksOf(const QList<std::int64_t> &ids)
{
    QList<QList<std::int64_t>> out;
    // With 900 ids to a statement, 2000 ids give chunks of 900, 900 and 200. An empty list gives
    // no chunk, so callers that loop over the chunks then run no statement.
    for (qsizetype start = 0; start < ids.size(); start += maxIdsPerStatement) {
        out.append(ids.mid(start, maxIdsPerStatement));
    }
    return out;
}

// One argument for each id, in list order, to match the question marks that placeholders writes
// for the same chunk.
SqlArgs idArgs(const QList<std::int64_t> &ids)
{
    SqlArgs args;
    args.reserve(static_cast<size_t>(ids.size()));
    for (std::int64_t id : ids) {
        args.emplace_back(id);
    }
    return args;
}

/// Writes a profile back whose column still held its key, without anyone waiting for it.
QCoro::Task<void> writeBackKey(Database *db, Profile profile)
{
    // The caller drops the task, so an exception leaving here would reach no one; it is logged
    // instead. The profile is held by value because the caller's list may be gone before the
    // writes finish.
    try {
        // The key goes to the store before the row is replaced. If the store throws, the put is
        // not reached and the column keeps the key it had.
        ProfilesCompanion companion = co_await ProfilesCompanionExt::toCompanion(profile, &db->ageKeys());
        co_await put(*db, companion);
    } catch (const std::exception &error) {
        commonPrint.log(QStringLiteral("Cannot move the age secret key of profile %1 to the credential store: %2")
                            .arg(profile.id)
                            .arg(compactError(error)));
    }
}

} // namespace

void TableInfoExt::logSkippedRow(const QString &table, const std::exception &error)
{
    commonPrint.log(QStringLiteral("Skipped unreadable %1 row: %2").arg(table, compactError(error)));
}

// Profiles

QCoro::Task<QList<Profile>> ProfilesDao::resolve(ResultSet rs) const
{
    // The identity conversion puts the rows through the readable path but keeps them raw, because
    // the column's own text is needed below to see whether it holds a key or a reference.
    const std::function<RawProfile(const RawProfile &)> same = [](const RawProfile &raw) { return raw; };
    const QList<RawProfile> raws = TableInfoExt::readable<RawProfile, RawProfile>(same)(rs);
    QList<Profile> out;
    out.reserve(raws.size());
    QList<Profile> keptInColumn;
    for (const RawProfile &raw : raws) {
        // Keys are awaited one after the other, which keeps the profiles in row order.
        Profile profile = co_await RawProfilExt::toProfile(raw, &db_->ageKeys());
        // A null column has no key to move and a reference has been moved already; what remains is
        // a key still held as text.
        if (raw.ageSecretKey && !AgeKeyStore::isReference(*raw.ageSecretKey)) {
            keptInColumn.append(profile);
        }
        out.append(std::move(profile));
    }
    // The write-backs start only after every key has been read, and they are not awaited.
    for (const Profile &profile : keptInColumn) {
        // Issued after this read's statement, so it never delays the result.
        writeBackKey(db_, profile);
    }
    co_return out;
}

QCoro::Task<QList<Profile>> ProfilesDao::query(SqlExecutor &executor) const
{
    // Arguments are built outside the co_await: g++ 12 rejects braced lists inside one.
    SqlArgs none;
    ResultSet rs = co_await executor.select(selectAll(profilesTable, QLatin1String(integerOrder)), std::move(none));
    QList<Profile> out = co_await resolve(std::move(rs));
    co_return out;
}

// Each result of the watch is put into the chain and drained from there. If B and C arrive while A
// is being resolved, C replaces B; A is delivered, then C, and B is never shown.
QuerySubscription ProfilesDao::watchQuery(
    std::function<void(QList<Profile>)> onData, std::function<void(std::exception_ptr)> onError) const
{
    // Results are resolved one after the other, so a slow key read never
    // lets an older list overtake a newer one; a list overtaken while it
    // waits is dropped.
    struct Chain {
        // True from the moment a result is taken until its callback has returned, so at most one
        // result is resolved at a time.
        bool running = false;
        // Holds a single waiting result; a newer one overwrites it.
        std::optional<ResultSet> next;
    };
    auto chain = std::make_shared<Chain>();
    const ProfilesDao self = *this;
    // The function refers to itself through a weak pointer only, since a strong one would form a
    // cycle and never be freed. The watch callback below holds the strong reference; once that is
    // gone, a running coroutine finishes its result but starts no further one.
    auto drain = std::make_shared<std::function<void()>>();
    *drain = [chain, self, onData, onError, weakDrain = std::weak_ptr<std::function<void()>>(drain)]() {
        if (chain->running || !chain->next) {
            return;
        }
        // Set before the coroutine starts, because it may run to its end without suspending and
        // call this function again from inside.
        chain->running = true;
        ResultSet rs = std::move(*chain->next);
        chain->next.reset();
        // The lambda captures nothing and gets its state as parameters. Parameters are moved into
        // the coroutine's frame, while captures would die with the temporary lambda at the first
        // suspension.
        [](ProfilesDao dao, ResultSet rows, std::shared_ptr<Chain> state, std::function<void(QList<Profile>)> data,
            std::function<void(std::exception_ptr)> error,
            std::weak_ptr<std::function<void()>> again) -> QCoro::Task<void> {
            try {
                QList<Profile> list = co_await dao.resolve(std::move(rows));
                data(std::move(list));
            } catch (...) {
                // This also catches what the data callback throws, so such an error is passed to
                // onError and the chain goes on.
                if (error) {
                    error(std::current_exception());
                }
            }
            // Cleared after success and failure alike, and before the next call, which would
            // otherwise return at once and leave the waiting result unresolved.
            state->running = false;
            if (auto next = again.lock()) {
                (*next)();
            }
        }(self, std::move(rs), chain, onData, onError, weakDrain);
    };
    return QuerySubscription(db_->watch(
        selectAll(profilesTable, QLatin1String(integerOrder)), {}, {QStringLiteral("profiles")},
        [chain, drain](ResultSet rs) {
            // Stored first, then drained; if a result is still being resolved, the call returns
            // and that coroutine picks this one up when it is done.
            chain->next = std::move(rs);
            (*drain)();
        },
        onError));
}

// Goes through resolve like the full list, so a key still held in the column is moved here too.
// The result is empty when no row has the id or when resolve leaves the row out.
QCoro::Task<std::optional<Profile>> ProfilesDao::get(std::int64_t id) const
{
    SqlArgs args{id};
    ResultSet rs = co_await db_->select(selectAll(profilesTable, QStringLiteral("WHERE \"id\" = ?")), std::move(args));
    QList<Profile> list = co_await resolve(std::move(rs));
    if (list.isEmpty()) {
        co_return std::nullopt;
    }
    co_return list.first();
}

// Reads just the id column, so no profile is decoded and no key is fetched.
Query<std::int64_t> ProfilesDao::customIds() const
{
    return Query<std::int64_t>(*db_, QStringLiteral("SELECT \"id\" FROM \"profiles\" WHERE \"type\" = ?"),
        {enumName(ProfileType::custom)}, {QStringLiteral("profiles")}, [](const ResultSet &rs) {
            QList<std::int64_t> ids;
            for (int r = 0; r < rs.rowCount(); ++r) {
                ids.append(IntCodec::read(rs.at(r, 0)));
            }
            return ids;
        });
}

// The list is owned by the coroutine, but the batch is only pointed to and must live until the
// task ends. The keys are written to the store while the batch is still being filled, before any
// of its statements run.
QCoro::Task<void> ProfilesDao::putAllWithBatch(Batch *batch, QList<Profile> profiles) const
{
    for (const Profile &profile : profiles) {
        const ProfilesCompanion companion = co_await ProfilesCompanionExt::toCompanion(profile, &db_->ageKeys());
        addPut(*batch, companion);
    }
}

QCoro::Task<std::int64_t> ProfilesDao::put(SqlExecutor &executor, Profile profile) const
{
    const ProfilesCompanion companion = co_await ProfilesCompanionExt::toCompanion(profile, &db_->ageKeys());
    // Qualified because the member of the same name hides the free function.
    const std::int64_t rowid = co_await tovrin::put(executor, companion);
    co_return rowid;
}

// Scripts

Query<Script> ScriptsDao::query() const
{
    return readableQuery<RawScript, Script>(*db_, QLatin1String(integerOrder), {}, &RawScriptExt::toScript);
}

Query<Script> ScriptsDao::get(std::int64_t id) const
{
    return readableQuery<RawScript, Script>(*db_, QStringLiteral("WHERE \"id\" = ?"), {id}, &RawScriptExt::toScript);
}

void ScriptsDao::putAllWithBatch(Batch &batch, const QList<Script> &scripts) const
{
    for (const Script &script : scripts) {
        // The script keeps its own order value, unlike rules and proxy groups, which get new keys
        // from their list position.
        addPut(batch, ScriptsCompanionExt::toCompanion(script));
    }
}

// Rules

Query<Rule> RulesDao::queryGlobalRules() const
{
    // A rule without a profile is a global one.
    return plainQuery<RawRule, Rule>(*db_, QStringLiteral("WHERE \"profile_id\" IS NULL %1").arg(keyOrder), {},
        {QStringLiteral("rules")}, &RawRuleExt::toRule);
}

Query<Rule> RulesDao::queryProfileRules(std::int64_t profileId) const
{
    return plainQuery<RawRule, Rule>(*db_, QStringLiteral("WHERE \"profile_id\" = ? %1").arg(keyOrder), {profileId},
        {QStringLiteral("rules")}, &RawRuleExt::toRule);
}

Query<Rule> RulesDao::queryAddedRules(std::int64_t profileId) const
{
    // The profile's own rules come first, since "profile_id" IS NULL sorts as 0 for them and 1 for
    // global ones. Within each part, rows without an order key come last. Own rules with keys "b"
    // and null and a global one with "a" are listed as own "b", own null, global "a". The id is
    // bound twice, once for the profile's rules and once for its disabled pairs.
    return plainQuery<RawRule, Rule>(*db_,
        QStringLiteral("WHERE (\"profile_id\" IS NULL OR \"profile_id\" = ?) AND \"id\" NOT IN "
                       "(SELECT \"rule_id\" FROM \"disabled_rules\" WHERE \"profile_id\" = ?) "
                       "ORDER BY (\"profile_id\" IS NULL), \"order\" IS NULL, \"order\""),
        {profileId, profileId}, {QStringLiteral("rules"), QStringLiteral("disabled_rules")}, &RawRuleExt::toRule);
}

// A provider's name can stand in two places: the rule_provider column of a RULE_SET rule, changed
// by one statement for each chunk, and the content of a rule that nests others, which has to be
// taken apart row by row. Global rules stay as they are, because a null profile_id matches no id.
// Returns the rows changed in both ways together.
QCoro::Task<std::int64_t> RulesDao::renameRuleProvider(
    SqlExecutor &executor, QList<std::int64_t> profileIds, QString newName, QString oldName) const
{
    std::int64_t changed = 0;
    const RenameMap renames{{oldName, newName}};
    SqlArgs nesting;
    // Collected from the enum, so an action that newly nests rules is covered without touching the
    // SQL.
    for (RuleAction action : enumValues<RuleAction>()) {
        if (RuleActionExt::nestsRules(action)) {
            nesting.emplace_back(enumName(action));
        }
    }
    for (const QList<std::int64_t> &chunk : chunksOf(profileIds)) {
        // The arguments must follow the question marks in the SQL: new name, ids, action, old
        // name. With three ids that makes six.
        SqlArgs args{newName};
        for (SqlValue &id : idArgs(chunk)) {
            args.push_back(std::move(id));
        }
        args.emplace_back(enumName(RuleAction::RULE_SET));
        args.emplace_back(oldName);
        const WriteResult updated = co_await executor.execute(
            QStringLiteral("UPDATE \"rules\" SET \"rule_provider\" = ? WHERE \"profile_id\" IN (%1) AND "
                           "\"rule_action\" = ? AND \"rule_provider\" = ?")
                .arg(placeholders(chunk.size())),
            std::move(args), changes("rules", UpdateKind::update));
        changed += updated.changes;

        SqlArgs candidateArgs = idArgs(chunk);
        // Copied, not moved, because the same list is needed again for the next chunk.
        for (const SqlValue &action : nesting) {
            candidateArgs.push_back(action);
        }
        candidateArgs.emplace_back(oldName);
        // The LIKE only narrows the rows; the exact reference check decides.
        const ResultSet candidates = co_await executor.select(
            selectAll(rulesTable,
                QStringLiteral("WHERE \"profile_id\" IN (%1) AND \"rule_action\" IN (%2) AND "
                               "\"content\" LIKE '%' || ? || '%'")
                    .arg(placeholders(chunk.size()), placeholders(static_cast<qsizetype>(nesting.size())))),
            std::move(candidateArgs));
        // The rows were fetched in full before this loop, so the updates inside it do not disturb
        // the reading.
        for (int r = 0; r < candidates.rowCount(); ++r) {
            const Rule rule = RawRuleExt::toRule(RawRule::map(Row(candidates, r)));
            // LIKE treats % and _ in the name as wildcards and by default ignores the case of
            // ASCII letters, and it also matches the name inside a longer one: a search for "ads"
            // finds "ads-extra". Such rows are passed over here.
            if (!RuleReferences::ruleSets(rule).contains(oldName)) {
                continue;
            }
            const Rule renamed = RuleReferences::renamedRuleSets(rule, renames);
            // Absent content is bound as SQL null, not as an empty text.
            SqlArgs updateArgs{renamed.content ? SqlValue(*renamed.content) : SqlValue{}, rule.id};
            co_await executor.execute(QStringLiteral("UPDATE \"rules\" SET \"content\" = ? WHERE \"id\" = ?"),
                std::move(updateArgs), changes("rules", UpdateKind::update));
            ++changed;
        }
    }
    co_return changed;
}

QCoro::Task<std::int64_t> RulesDao::putRule(SqlExecutor &executor, const Rule &rule) const
{
    return put(executor, RulesCompanionExt::toCompanion(rule));
}

// Writes the key of one row only, so the other rules keep theirs. Returns 0 when no rule has the
// id.
QCoro::Task<std::int64_t> RulesDao::order(SqlExecutor &executor, QString key, std::int64_t ruleId) const
{
    SqlArgs args{key, ruleId};
    const WriteResult result
        = co_await executor.execute(QStringLiteral("UPDATE \"rules\" SET \"order\" = ? WHERE \"id\" = ?"),
            std::move(args), changes("rules", UpdateKind::update));
    co_return result.changes;
}

QCoro::Task<void> RulesDao::delRules(SqlExecutor &executor, const QList<std::int64_t> &ids) const
{
    Batch batch;
    // The condition is asked for by count, because the last chunk can be shorter and needs fewer
    // question marks.
    deleteInChunks(batch, rulesTable, ids,
        [](qsizetype count) { return QStringLiteral("\"id\" IN (%1)").arg(placeholders(count)); });
    return executor.batch(std::move(batch));
}

// The position in the list decides the order, and any key a rule brings along is replaced. Rules
// of several profiles share one run of keys, which still keeps the sequence within each profile.
void RulesDao::putAllWithBatch(Batch &batch, const QList<Rule> &rules, const QList<DisabledRule> &disabled) const
{
    const QList<QString> keys = indexing.generateNKeys(static_cast<int>(rules.size()));
    for (qsizetype i = 0; i < rules.size(); ++i) {
        Rule rule = rules.at(i);
        rule.order = keys.at(i);
        addPut(batch, RulesCompanionExt::toCompanion(rule));
    }
    for (const DisabledRule &pair : disabled) {
        addPut(batch, DisabledRulesCompanionExt::toCompanion(pair));
    }
}

// Proxy groups

Query<ProxyGroup> ProxyGroupsDao::query(std::int64_t profileId) const
{
    return plainQuery<RawProxyGroup, ProxyGroup>(*db_, QStringLiteral("WHERE \"profile_id\" = ? %1").arg(keyOrder),
        {profileId}, {QStringLiteral("proxy_groups")}, &RawProxyGroupExt::toProxyGroup);
}

// Renames a provider in the use column of the groups and, where it occurs there, in the
// use-position option inside the definition. Entries keep their places in the list.
QCoro::Task<void> ProxyGroupsDao::renameUse(
    SqlExecutor &executor, QList<std::int64_t> profileIds, QString newName, QString oldName) const
{
    for (const QList<std::int64_t> &chunk : chunksOf(profileIds)) {
        const ResultSet rows = co_await executor.select(
            selectAll(proxyGroupsTable,
                QStringLiteral("WHERE \"profile_id\" IN (%1) AND \"use\" IS NOT NULL").arg(placeholders(chunk.size()))),
            idArgs(chunk));
        for (int r = 0; r < rows.rowCount(); ++r) {
            const RawProxyGroup raw = RawProxyGroup::map(Row(rows, r));
            // Compares whole entries. Testing the raw row first means that only affected groups
            // are decoded, and a decoding error in another group cannot stop the rename.
            if (!raw.use || !raw.use->contains(oldName)) {
                continue;
            }
            const ProxyGroup group = RawProxyGroupExt::toProxyGroup(raw);
            QStringList use = *raw.use;
            for (QString &entry : use) {
                if (entry == oldName) {
                    entry = newName;
                }
            }
            QString definition = raw.definition;
            bool rebuilt = false;
            // The definition is touched only if a position is stored under the old name; otherwise
            // its text stays exactly as it is.
            if (group.usePosition) {
                bool hasOld = false;
                for (const auto &[name, position] : *group.usePosition) {
                    hasOld = hasOld || name == oldName;
                }
                if (hasOld) {
                    // The stored text is parsed again and one member replaced, so options that did
                    // not survive decoding into a ProxyGroup are still kept.
                    Json json = parseJson(raw.definition);
                    Json positions = Json::object();
                    for (const auto &[name, position] : *group.usePosition) {
                        // Keys are renamed while copying: {"old":1,"x":2} becomes {"new":1,"x":2}.
                        // If the new name already has a position, the two fall on one key and the
                        // later one in the loop stays.
                        positions[(name == oldName ? newName : name).toStdString()] = position;
                    }
                    json["use-position"] = positions;
                    definition = toJsonText(json);
                    rebuilt = true;
                }
            }
            // The SQL and the arguments grow side by side, so the optional definition has to be
            // added to both before the id.
            SqlArgs args{StringListConverter::write(use)};
            QString sql = QStringLiteral("UPDATE \"proxy_groups\" SET \"use\" = ?");
            if (rebuilt) {
                sql += QStringLiteral(", \"definition\" = ?");
                args.emplace_back(definition);
            }
            sql += QStringLiteral(" WHERE \"id\" = ?");
            args.emplace_back(raw.id);
            co_await executor.execute(sql, std::move(args), changes("proxy_groups", UpdateKind::update));
        }
    }
}

void ProxyGroupsDao::putAllWithBatch(Batch &batch, const QList<ProxyGroup> &groups) const
{
    const QList<QString> keys = indexing.generateNKeys(static_cast<int>(groups.size()));
    for (qsizetype i = 0; i < groups.size(); ++i) {
        // The generated key takes precedence over the group's own order. A group without a profile
        // throws here, while the batch is still being filled.
        addPut(batch, ProxyGroupsCompanionExt::toCompanion(groups.at(i), keys.at(i)));
    }
}

// Rule providers, custom proxies, dialers, icon sets

Query<ClashProvider> ClashProvidersDao::query() const
{
    // The table has a kind column, and only rows of the rule kind are read as ClashProvider
    // records.
    return readableQuery<RawClashProvider, ClashProvider>(*db_,
        QStringLiteral("WHERE \"kind\" = ? %1").arg(integerOrder), {enumName(ProviderKind::rule)},
        &RawClashProviderExt::toClashProvider);
}

void ClashProvidersDao::putAllWithBatch(Batch &batch, const QList<ClashProvider> &providers) const
{
    for (const ClashProvider &provider : providers) {
        addPut(batch, ClashProvidersCompanionExt::toCompanion(provider));
    }
}

Query<CustomProxy> CustomProxiesDao::query() const
{
    return readableQuery<RawCustomProxy, CustomProxy>(
        *db_, QLatin1String(keyOrder), {}, &RawCustomProxyExt::toCustomProxy);
}

void CustomProxiesDao::putAllWithBatch(Batch &batch, const QList<CustomProxy> &proxies) const
{
    for (const CustomProxy &proxy : proxies) {
        // The proxy's own order key is stored unchanged.
        addPut(batch, CustomProxiesCompanionExt::toCompanion(proxy));
    }
}

Query<ProxyDialer> ProxyDialersDao::query(std::int64_t profileId) const
{
    // No ORDER BY is given, so callers must not rely on the sequence of the dialers.
    return readableQuery<RawProxyDialer, ProxyDialer>(
        *db_, QStringLiteral("WHERE \"profile_id\" = ?"), {profileId}, &RawProxyDialerExt::toProxyDialer);
}

void ProxyDialersDao::putAllWithBatch(Batch &batch, const QList<ProxyDialer> &dialers) const
{
    for (const ProxyDialer &dialer : dialers) {
        addPut(batch, ProxyDialersCompanionExt::toCompanion(dialer));
    }
}

Query<IconSet> IconSetsDao::query() const
{
    return readableQuery<RawIconSet, IconSet>(*db_, QLatin1String(integerOrder), {}, &RawIconSetExt::toIconSet);
}

// The database's own operations

ProfilesDao Database::profilesDao()
{
    // The access objects are small handles made anew on each call; they refer to this database and
    // must not outlive it.
    return ProfilesDao(*this);
}

ScriptsDao Database::scriptsDao()
{
    return ScriptsDao(*this);
}

RulesDao Database::rulesDao()
{
    return RulesDao(*this);
}

ProxyGroupsDao Database::proxyGroupsDao()
{
    return ProxyGroupsDao(*this);
}

IconSetsDao Database::iconSetsDao()
{
    return IconSetsDao(*this);
}

ClashProvidersDao Database::clashProvidersDao()
{
    return ClashProvidersDao(*this);
}

CustomProxiesDao Database::customProxiesDao()
{
    return CustomProxiesDao(*this);
}

ProxyDialersDao Database::proxyDialersDao()
{
    return ProxyDialersDao(*this);
}

QCoro::Task<void> restoreMigrationData(Database &db, MigrationData data)
{
    // The lists are matched to the members of RestoreData by position, so this order has to follow
    // the struct.
    RestoreData rows{std::move(data.profiles), std::move(data.scripts), std::move(data.rules),
        std::move(data.disabledRules), std::move(data.proxyGroups), std::move(data.clashProviders),
        std::move(data.customProxies), std::move(data.proxyDialers)};
    QCoro::Task<void> running = restore(db, std::move(rows));
    co_await std::move(running);
}

QCoro::Task<void> restore(Database &db, RestoreData data)
{
    // With nothing to restore, no transaction is opened and the purges below do not run either.
    if (data.profiles.isEmpty() && data.scripts.isEmpty() && data.rules.isEmpty() && data.disabledRules.isEmpty()
        && data.proxyGroups.isEmpty() && data.clashProviders.isEmpty() && data.customProxies.isEmpty()
        && data.proxyDialers.isEmpty()) {
        co_return;
    }
    // The batch is built first: the profiles' keys go to the credential
    // store before the transaction holds the connection.
    auto batch = std::make_shared<Batch>();
    // The one awaited step in filling the batch. An exception here or in the calls below leaves
    // the tables untouched, as no statement has run yet.
    co_await ProfilesDao(db).putAllWithBatch(batch.get(), data.profiles);
    ScriptsDao(db).putAllWithBatch(*batch, data.scripts);
    RulesDao(db).putAllWithBatch(*batch, data.rules, data.disabledRules);
    ProxyGroupsDao(db).putAllWithBatch(*batch, data.proxyGroups);
    CustomProxiesDao(db).putAllWithBatch(*batch, data.customProxies);
    ClashProvidersDao(db).putAllWithBatch(*batch, data.clashProviders);
    ProxyDialersDao(db).putAllWithBatch(*batch, data.proxyDialers);
    // Named, and the task made outside the co_await: g++ 12 destroys
    // temporaries of a co_await expression twice.
    std::function<QCoro::Task<void>(SqlExecutor &)> work = [batch](SqlExecutor &tx) -> QCoro::Task<void> {
        SqlArgs none;
        QList<TableUpdate> raw;
        // Rows may then arrive before the rows they refer to, with the foreign keys checked at
        // commit. SQLite resets this setting when the transaction ends, so it has to be set inside
        // it.
        co_await tx.execute(QStringLiteral("PRAGMA defer_foreign_keys = ON"), std::move(none), std::move(raw));
        // The batch is moved out, so this work can run only once.
        co_await tx.batch(std::move(*batch));
        // The orphans go, in this order, so the deferred checks pass at commit.
        const char *const purges[][2] = {
            {"rules",
                "DELETE FROM \"rules\" WHERE \"profile_id\" IS NOT NULL AND \"profile_id\" NOT IN "
                "(SELECT \"id\" FROM \"profiles\")"},
            {"disabled_rules",
                "DELETE FROM \"disabled_rules\" WHERE \"profile_id\" NOT IN (SELECT \"id\" FROM "
                "\"profiles\") OR \"rule_id\" NOT IN (SELECT \"id\" FROM \"rules\")"},
            {"proxy_groups",
                "DELETE FROM \"proxy_groups\" WHERE \"profile_id\" NOT IN (SELECT \"id\" FROM "
                "\"profiles\")"},
            {"proxy_dialers",
                "DELETE FROM \"proxy_dialers\" WHERE \"profile_id\" NOT IN (SELECT \"id\" FROM "
                "\"profiles\") OR \"proxy_id\" NOT IN (SELECT \"id\" FROM \"custom_proxies\")"},
        };
        // Rules go first because their removal can orphan disabled pairs: if rule 5 belongs to a
        // missing profile, it is deleted, and the pair of profile 3 and rule 5 then falls to the
        // second statement. The statements cover whole tables, not just the restored rows.
        for (const auto &purge : purges) {
            SqlArgs noArgs;
            co_await tx.execute(
                QString::fromLatin1(purge[1]), std::move(noArgs), changes(purge[0], UpdateKind::remove));
        }
    };
    QCoro::Task<void> running = db.transaction<void>(std::move(work));
    co_await std::move(running);
}

QCoro::Task<std::int64_t> deleteProfile(Database &db, std::int64_t id)
{
    SqlArgs args{id};
    // The row goes before the key. If this delete throws, the profile is still there and so is its
    // key.
    const std::int64_t deleted = co_await remove(db, profilesTable, QStringLiteral("\"id\" = ?"), std::move(args));
    // Runs even when no row was deleted, which clears a key left behind without a profile.
    co_await db.ageKeys().removeEntry(id);
    co_return deleted;
}

} // namespace tovrin
