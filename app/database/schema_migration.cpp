/*
 * Brings an older database file up to the current schema inside one transaction. upgradeSchema
 * runs the steps newer than the file's version in ascending order, then creates whatever is still
 * absent and stores the new version number. Steps create tables from the current definitions, so a
 * later step may find its work already done; the helpers therefore look at the actual columns
 * through columnsOf before they act. Changes that ALTER TABLE cannot make go through rebuildTable,
 * and the larger data moves read the old rows into memory before they drop or replace the tables.
 */
#include "database/schema_migration.h"

#include "base/indexing.h"
#include "base/json.h"
#include "database/database.h"
#include "models/rule.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include <QHash>
#include <QSet>

#include <map>

namespace tovrin {

namespace {

std::string text(const QString &s)
{
    return s.toStdString();
}

std::string quoted(const char *name)
{
    return quoteName(QString::fromLatin1(name)).toStdString();
}

QStringList columnsOf(SQLite::Database &db, const char *table)
{
    SQLite::Statement query(db, "SELECT name FROM pragma_table_info(?)");
    query.bind(1, table);
    QStringList names;
    while (query.executeStep()) {
        names.append(QString::fromStdString(query.getColumn(0).getString()));
    }
    return names;
}

bool createTableIfMissing(SQLite::Database &db, const TableDef &table)
{
    if (!columnsOf(db, table.name).isEmpty()) {
        return false;
    }
    db.exec(text(createTableSql(table)));
    return true;
}

void addColumnIfMissing(SQLite::Database &db, const TableDef &table, const char *column)
{
    if (columnsOf(db, table.name).contains(QLatin1String(column))) {
        return;
    }
    // The column must be part of the table's definition, because the lookup result is used
    // directly. Only the type is written, so rows already present read NULL in the new column.
    const ColumnDef *def = table.column(QLatin1String(column));
    db.exec("ALTER TABLE " + quoted(table.name) + " ADD COLUMN " + quoted(column)
        + (def->type == SqlType::integer ? " INTEGER" : " TEXT"));
}

void renameColumnIfPresent(SQLite::Database &db)
{
    // migrateToCustomProfiles reads extend_type, so this has to run before it.
    if (columnsOf(db, "profiles").contains(QStringLiteral("overwrite_type"))) {
        db.exec("ALTER TABLE \"profiles\" RENAME COLUMN \"overwrite_type\" TO \"extend_type\"");
    }
}

/// SQLite's procedure for changes ALTER TABLE cannot make: a new table in the
/// current definition, filled column by column from the old one (a column
/// the old table lacks takes its default or NULL, unless an expression is
/// given), the old table dropped, the new one renamed, and the old table's
/// indexes, triggers and views made again.
void rebuildTable(
    SQLite::Database &db, const TableDef &table, const std::map<std::string, std::string> &expressions = {})
{
    const QStringList old = columnsOf(db, table.name);
    std::vector<std::string> saved;
    {
        // Indexes that SQLite makes itself for a key have NULL as their sql; CREATE TABLE brings
        // them back, so only the written ones are saved.
        SQLite::Statement query(db,
            "SELECT sql FROM sqlite_master WHERE tbl_name = ? AND type IN ('index', 'trigger', 'view') AND sql IS "
            "NOT NULL");
        query.bind(1, table.name);
        while (query.executeStep()) {
            saved.push_back(query.getColumn(0).getString());
        }
    }
    const std::string temporary = "tmp_for_copy_" + std::string(table.name);
    db.exec(text(createTableSql(table, QString::fromStdString(temporary))));
    std::string targets;
    std::string sources;
    for (const ColumnDef &c : table.columns) {
        std::string source;
        // An expression wins even when the old table has a column of that name. Old columns absent
        // from the new definition are not copied, so their data ends with the old table.
        if (const auto it = expressions.find(c.name); it != expressions.end()) {
            source = it->second;
        } else if (old.contains(QLatin1String(c.name))) {
            source = quoted(c.name);
        } else {
            continue;
        }
        targets += (targets.empty() ? "" : ", ") + quoted(c.name);
        sources += (sources.empty() ? "" : ", ") + source;
    }
    db.exec("INSERT INTO " + quoted(temporary.c_str()) + " (" + targets + ") SELECT " + sources + " FROM "
        + quoted(table.name));
    // The name must be free before the rename. With foreign key enforcement on, DROP TABLE deletes
    // the rows first and fires ON DELETE CASCADE; the setting cannot be changed inside a
    // transaction, so it has to be off before upgradeSchema begins.
    db.exec("DROP TABLE " + quoted(table.name));
    db.exec("ALTER TABLE " + quoted(temporary.c_str()) + " RENAME TO " + quoted(table.name));
    // The saved statements name the original table, so they can run only after the rename.
    for (const std::string &sql : saved) {
        db.exec(sql);
    }
}

void migrateV1Rules(SQLite::Database &db)
{
    if (columnsOf(db, "rules").contains(QStringLiteral("value"))) {
        // SQLite refuses to add a NOT NULL column without a non-null default, hence the DEFAULT on
        // three of them.
        for (const char *column :
            {"rule_action TEXT NOT NULL DEFAULT ''", "content TEXT", "rule_target TEXT", "rule_provider TEXT",
                "sub_rule TEXT", "no_resolve INTEGER NOT NULL DEFAULT 0", "src INTEGER NOT NULL DEFAULT 0"}) {
            db.exec(std::string("ALTER TABLE \"rules\" ADD COLUMN ") + column);
        }
        std::vector<Rule> parsed;
        {
            SQLite::Statement query(db, "SELECT id, value FROM rules");
            while (query.executeStep()) {
                parsed.push_back(
                    Rule::parse(QString::fromStdString(query.getColumn(1).getString()), query.getColumn(0).getInt64()));
            }
        }
        SQLite::Statement update(db,
            "UPDATE rules SET rule_action = ?, content = ?, rule_target = ?, rule_provider = ?, sub_rule = ?, "
            "no_resolve = ?, src = ? WHERE id = ?");
        auto bindText = [&update](int index, const std::optional<QString> &value) {
            if (value) {
                update.bind(index, value->toStdString());
            } else {
                // Binding without a value sets NULL. It cannot be skipped: reset() keeps the old
                // bindings, and the previous rule's text would be stored again.
                update.bind(index);
            }
        };
        for (const Rule &rule : parsed) {
            update.bind(1, enumName(rule.ruleAction).toStdString());
            bindText(2, rule.content);
            bindText(3, rule.ruleTarget);
            bindText(4, rule.ruleProvider);
            bindText(5, rule.subRule);
            update.bind(6, rule.noResolve ? 1 : 0);
            update.bind(7, rule.src ? 1 : 0);
            update.bind(8, static_cast<int64_t>(rule.id));
            update.exec();
            update.reset();
        }
        db.exec("ALTER TABLE \"rules\" DROP COLUMN \"value\"");
    }
    if (columnsOf(db, "profile_rule_mapping").isEmpty()) {
        return;
    }
    // Within a scene the highest old order comes first, so rows with order 3, 2 and 1 take keys 0,
    // 1 and 2 of one shared sequence. The ids are collected first because the loop below
    // overwrites the column this query sorts by.
    std::vector<std::string> ids;
    {
        SQLite::Statement query(db, "SELECT id FROM profile_rule_mapping ORDER BY scene ASC, \"order\" DESC, id DESC");
        while (query.executeStep()) {
            ids.push_back(query.getColumn(0).getString());
        }
    }
    const QList<QString> keys = indexing.generateNKeys(static_cast<int>(ids.size()));
    SQLite::Statement update(db, "UPDATE profile_rule_mapping SET \"order\" = ? WHERE id = ?");
    for (size_t i = 0; i < ids.size(); ++i) {
        update.bind(1, keys.at(static_cast<qsizetype>(i)).toStdString());
        update.bind(2, ids[i]);
        update.exec();
        update.reset();
    }
}

void dropProfileCustomProxies(SQLite::Database &db)
{
    if (!columnsOf(db, "custom_proxies").contains(QStringLiteral("profile_id"))) {
        return;
    }
    db.exec("DELETE FROM custom_proxies WHERE profile_id IS NOT NULL");
    // Dropped before the rebuild, since rebuildTable would save this index and run its SQL again
    // on the new table.
    db.exec("DROP INDEX IF EXISTS idx_custom_proxies_profile_order");
    rebuildTable(db, customProxiesTable);
}

// Replaces the mapping between profiles and rules by a profile_id and an order on the rule itself,
// plus pairs in disabled_rules. Everything needed is read into memory first, then the tables are
// dropped, created again and filled, so a read added here must come before the drops.
void migrateToCustomProfiles(SQLite::Database &db)
{
    if (!columnsOf(db, "profiles").contains(QStringLiteral("type"))) {
        rebuildTable(db, profilesTable, {{"type", "CASE WHEN url = '' THEN 'file' ELSE 'url' END"}});
    }
    // Collected before the UPDATE below, which erases the values this query looks for. A NULL
    // extend_type is not matched by NOT IN, so such a profile is neither listed nor changed.
    QSet<std::int64_t> oddExtend;
    {
        SQLite::Statement query(db, "SELECT id FROM profiles WHERE extend_type NOT IN ('standard', 'script')");
        while (query.executeStep()) {
            oddExtend.insert(query.getColumn(0).getInt64());
        }
    }
    db.exec("UPDATE profiles SET extend_type = 'standard', match_target = NULL WHERE extend_type NOT IN "
            "('standard', 'script')");
    if (columnsOf(db, "profile_rule_mapping").isEmpty()) {
        return;
    }
    QSet<std::int64_t> profileIds;
    {
        SQLite::Statement query(db, "SELECT id FROM profiles");
        while (query.executeStep()) {
            profileIds.insert(query.getColumn(0).getInt64());
        }
    }
    // Old rules by id, their columns kept as SQLite gave them.
    struct Stored {
        // Eight values in the SELECT's column order, id first, so value i can later be bound to
        // parameter i + 1 of the INSERT.
        std::vector<SqlValue> values;
    };
    std::map<std::int64_t, Stored> oldRules;
    if (!columnsOf(db, "rules").isEmpty()) {
        SQLite::Statement query(
            db, "SELECT id, rule_action, content, rule_target, rule_provider, sub_rule, no_resolve, src FROM rules");
        while (query.executeStep()) {
            Stored row;
            for (int i = 0; i < 8; ++i) {
                const SQLite::Column column = query.getColumn(i);
                if (column.isNull()) {
                    row.values.emplace_back(std::in_place_type<std::monostate>);
                } else if (column.isInteger()) {
                    row.values.emplace_back(std::in_place_type<std::int64_t>, column.getInt64());
                } else if (column.isFloat()) {
                    row.values.emplace_back(std::in_place_type<double>, column.getDouble());
                } else {
                    row.values.emplace_back(std::in_place_type<QString>, QString::fromStdString(column.getString()));
                }
            }
            oldRules[query.getColumn(0).getInt64()] = std::move(row);
        }
    }
    struct Placement {
        std::optional<std::int64_t> profileId;
        SqlValue order;
    };
    std::map<std::int64_t, Placement> placed;
    std::vector<std::pair<std::int64_t, std::int64_t>> disabled;
    {
        // The first sort term is 0 for global rows and 1 for the others, so global rows come
        // first. emplace keeps the first entry for a rule: one placed both globally and in profile
        // 3 stays global, and one placed in two profiles goes to the one with the lower order.
        SQLite::Statement query(db,
            "SELECT profile_id, rule_id, scene, \"order\" FROM profile_rule_mapping "
            "ORDER BY profile_id IS NOT NULL, \"order\"");
        while (query.executeStep()) {
            const bool global = query.getColumn(0).isNull();
            const std::int64_t profile = global ? 0 : query.getColumn(0).getInt64();
            const std::int64_t rule = query.getColumn(1).getInt64();
            const bool sceneNull = query.getColumn(2).isNull();
            const std::string scene = sceneNull ? std::string() : query.getColumn(2).getString();
            SqlValue order;
            if (!query.getColumn(3).isNull()) {
                order.emplace<QString>(QString::fromStdString(query.getColumn(3).getString()));
            }
            if (!global && !profileIds.contains(profile)) {
                continue;
            }
            if (global && sceneNull) {
                placed.emplace(rule, Placement{std::nullopt, order});
            } else if (!global && scene == "added" && !oddExtend.contains(profile)) {
                // An added rule of a profile in oddExtend gets no placement from this row; with no
                // other row placing it, it is not carried into the new table.
                placed.emplace(rule, Placement{profile, order});
            } else if (!global && scene == "disabled") {
                disabled.emplace_back(profile, rule);
            }
        }
    }
    // Profiles in oddExtend get the global rules switched off: with profile 2 in the set and
    // global rules 4 and 7, the pairs (2, 4) and (2, 7) are added.
    for (const auto &[rule, placement] : placed) {
        if (!placement.profileId) {
            for (std::int64_t profile : oddExtend) {
                disabled.emplace_back(profile, rule);
            }
        }
    }
    db.exec("DROP TABLE IF EXISTS profile_rule_mapping");
    db.exec("DROP TABLE IF EXISTS rules");
    db.exec("DROP TABLE IF EXISTS proxy_dialers");
    db.exec("DROP TABLE IF EXISTS proxy_groups");
    // The drops must come first, because createTableIfMissing leaves an existing table as it is. A
    // proxy_groups made here already has the definition column, so moveGroupOptionsToDefinition
    // returns early afterwards.
    for (const TableDef *table : {&rulesTable, &disabledRulesTable, &proxyGroupsTable, &proxyDialersTable}) {
        createTableIfMissing(db, *table);
    }
    for (const IndexDef *index :
        {&Database::idxRuleTarget(), &Database::idxRulesProfileOrder(), &Database::idxProxyGroupsProfileOrder()}) {
        db.exec(text(createIndexSql(*index)));
    }
    SQLite::Statement insertRule(db,
        "INSERT INTO rules (id, rule_action, content, rule_target, rule_provider, sub_rule, no_resolve, src, "
        "profile_id, \"order\") VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    // Picks the bind overload by the variant's index, so integers, reals and text keep their type.
    // NULL is bound too, since reset() would leave the previous row's value in place.
    auto bind = [](SQLite::Statement &st, int index, const SqlValue &value) {
        switch (value.index()) {
        case 0:
            st.bind(index);
            break;
        case 1:
            st.bind(index, static_cast<int64_t>(std::get<std::int64_t>(value)));
            break;
        case 2:
            st.bind(index, std::get<double>(value));
            break;
        default:
            st.bind(index, std::get<QString>(value).toStdString());
        }
    };
    QSet<std::int64_t> inserted;
    for (const auto &[rule, placement] : placed) {
        const auto old = oldRules.find(rule);
        if (old == oldRules.end()) {
            continue;
        }
        for (int i = 0; i < 8; ++i) {
            bind(insertRule, i + 1, old->second.values[static_cast<size_t>(i)]);
        }
        bind(insertRule, 9, placement.profileId ? SqlValue(*placement.profileId) : SqlValue{});
        bind(insertRule, 10, placement.order);
        insertRule.exec();
        insertRule.reset();
        inserted.insert(rule);
    }
    // A pair can be listed twice, once from its own disabled row and once from the loop over
    // oddExtend; OR IGNORE lets the second one pass. It does not cover foreign key errors, so both
    // ids need the check before the insert.
    SQLite::Statement insertDisabled(db, "INSERT OR IGNORE INTO disabled_rules (profile_id, rule_id) VALUES (?, ?)");
    for (const auto &[profile, rule] : disabled) {
        // A pair needs its rule carried over, and a profile that still exists.
        if (!inserted.contains(rule) || !profileIds.contains(profile)) {
            continue;
        }
        insertDisabled.bind(1, static_cast<int64_t>(profile));
        insertDisabled.bind(2, static_cast<int64_t>(rule));
        insertDisabled.exec();
        insertDisabled.reset();
    }
}

// Packs the option columns of a group into one JSON text in definition. For a row with interval
// 300, lazy 1 and a NULL url, the result has interval 300 and lazy true, and no url key.
void moveGroupOptionsToDefinition(SQLite::Database &db)
{
    const QStringList columns = columnsOf(db, "proxy_groups");
    if (columns.isEmpty() || columns.contains(QStringLiteral("definition"))) {
        return;
    }
    struct Option {
        const char *column;
        const char *key;
        bool flag;
    };
    static const Option options[] = {
        {"url", "url", false},
        {"interval", "interval", false},
        {"timeout", "timeout", false},
        {"max_failed_times", "max-failed-times", false},
        {"filter", "filter", false},
        {"exclude_filter", "exclude-filter", false},
        {"exclude_type", "exclude-type", false},
        {"expected_status", "expected-status", false},
        {"tolerance", "tolerance", false},
        {"strategy", "strategy", false},
        {"hash_key", "hash-key", false},
        {"default_selected", "default-selected", false},
        {"empty_fallback", "empty-fallback", false},
        {"icon", "icon", false},
        {"lazy", "lazy", true},
        {"disable_u_d_p", "disable-udp", true},
        {"include_all", "include-all", true},
        {"include_all_proxies", "include-all-proxies", true},
        {"include_all_providers", "include-all-providers", true},
        {"hidden", "hidden", true},
    };
    std::vector<std::pair<std::int64_t, std::string>> definitions;
    {
        // Columns are found by name because the table may lack some of the options, and naming an
        // absent column in the SELECT would fail.
        SQLite::Statement query(db, "SELECT * FROM proxy_groups");
        std::map<std::string, int> index;
        for (int i = 0; i < query.getColumnCount(); ++i) {
            index[query.getColumnName(i)] = i;
        }
        while (query.executeStep()) {
            Json definition = Json::object();
            for (const Option &option : options) {
                const auto it = index.find(option.column);
                if (it == index.end()) {
                    continue;
                }
                const SQLite::Column value = query.getColumn(it->second);
                if (option.flag) {
                    if (value.isInteger()) {
                        definition[option.key] = value.getInt64() != 0;
                    }
                } else if (value.isInteger()) {
                    definition[option.key] = value.getInt64();
                } else if (value.isFloat()) {
                    definition[option.key] = value.getDouble();
                } else if (!value.isNull()) {
                    definition[option.key] = value.getString();
                }
            }
            if (!definition.empty()) {
                definitions.emplace_back(
                    query.getColumn(index.at("id")).getInt64(), toJsonText(definition).toStdString());
            }
        }
    }
    // The rebuild drops columns that are not in the current definition, so the options must be
    // read by now; the definition column to fill exists only afterwards.
    rebuildTable(db, proxyGroupsTable);
    SQLite::Statement update(db, "UPDATE proxy_groups SET definition = ? WHERE id = ?");
    for (const auto &[id, definition] : definitions) {
        update.bind(1, definition);
        update.bind(2, static_cast<int64_t>(id));
        update.exec();
        update.reset();
    }
}

// A file at version 9 skips the blocks up to 8 and runs those for 10, 17, 18, 19 and 20. The
// blocks must stay in ascending order because they build on each other: block 8 rebuilds the table
// that block 6 creates.
void runSteps(SQLite::Database &db, int from)
{
    if (from < 2) {
        createTableIfMissing(db, iconRecordsTable);
        migrateV1Rules(db);
    }
    if (from < 3) {
        addColumnIfMissing(db, profilesTable, "match_target");
    }
    if (from < 4) {
        addColumnIfMissing(db, scriptsTable, "url");
    }
    if (from < 5) {
        addColumnIfMissing(db, scriptsTable, "order");
    }
    if (from < 6) {
        createTableIfMissing(db, clashProvidersTable);
    }
    if (from < 8) {
        rebuildTable(db, clashProvidersTable);
    }
    if (from < 10) {
        createTableIfMissing(db, customProxiesTable);
    }
    if (from < 17) {
        renameColumnIfPresent(db);
        dropProfileCustomProxies(db);
        migrateToCustomProfiles(db);
        createTableIfMissing(db, iconSetsTable);
        addColumnIfMissing(db, iconSetsTable, "last_update_time");
        addColumnIfMissing(db, profilesTable, "overrides");
    }
    if (from < 18) {
        moveGroupOptionsToDefinition(db);
    }
    if (from < 19) {
        addColumnIfMissing(db, profilesTable, "age_secret_key");
    }
    if (from < 20) {
        addColumnIfMissing(db, customProxiesTable, "empty_options");
    }
}

} // namespace

// Schema changes and user_version are both part of the SQLite transaction, so a failure in a step
// brings back the old tables and the old version together, and the next attempt starts from the
// same point.
void upgradeSchema(SQLite::Database &db, int from)
{
    db.exec("BEGIN");
    try {
        runSteps(db, from);
        // Whatever the steps left out of the current schema is made now.
        for (const SchemaEntity &entity : Database::allSchemaEntities()) {
            db.exec(text(entity.createSql()));
        }
        db.exec("PRAGMA user_version = " + std::to_string(Database::schemaVersion));
        db.exec("COMMIT");
    } catch (...) {
        db.exec("ROLLBACK");
        throw;
    }
}

} // namespace tovrin
