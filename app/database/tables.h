/*
 * Declares the profile database's tables as column lists and derives from them the C++ types that
 * carry their rows. Row records are what map() reads from a result set; companions describe a
 * partial write in which each column may be absent. Both kinds offer table() and toColumns(),
 * which is all that put() needs to store them. The helper macros that build the types are
 * undefined at the end, while the column lists stay defined so that tables.cpp can expand them
 * again.
 */
#pragma once

// The profile database's ten tables, each written once as a list of columns:
//   X(member, "sql_name", Codec, nullable, default SQL, boolean CHECK, referenced table)
// From each list come the table's description (CREATE statement, integrity
// check), its row record (fields, reader, column values, JSON, text) and its
// companion (one absent-or-present member per column). Column order is the
// file's column order.

#include "database/column_codecs.h"
#include "database/schema.h"

#include <QString>

#include <cstdint>
#include <optional>

namespace tovrin {

// script_id names no referenced table, so the schema does not tie it to scripts and it can hold an
// id with no script behind it. A new column that is not nullable and has no default must also
// become a parameter of ProfilesCompanion::insert(), or rows built there will lack it.
#define TOVRIN_PROFILES_COLUMNS(X)                                                                                     \
    X(id, "id", IntCodec, false, nullptr, false, nullptr)                                                              \
    X(type, "type", EnumCodec<ProfileType>, false, nullptr, false, nullptr)                                            \
    X(label, "label", TextCodec, false, nullptr, false, nullptr)                                                       \
    X(currentGroupName, "current_group_name", TextCodec, true, nullptr, false, nullptr)                                \
    X(url, "url", TextCodec, false, nullptr, false, nullptr)                                                           \
    X(ageSecretKey, "age_secret_key", SecretTextCodec, true, nullptr, false, nullptr)                                  \
    X(lastUpdateDate, "last_update_date", DateTimeCodec, true, nullptr, false, nullptr)                                \
    X(extendType, "extend_type", EnumCodec<ExtendType>, false, nullptr, false, nullptr)                                \
    X(scriptId, "script_id", IntCodec, true, nullptr, false, nullptr)                                                  \
    X(matchTarget, "match_target", TextCodec, true, nullptr, false, nullptr)                                           \
    X(autoUpdateDurationMillis, "auto_update_duration_millis", IntCodec, false, nullptr, false, nullptr)               \
    X(subscriptionInfo, "subscription_info", SubscriptionInfoConverter, true, nullptr, false, nullptr)                 \
    X(autoUpdate, "auto_update", BoolCodec, false, nullptr, true, nullptr)                                             \
    X(selectedMap, "selected_map", StringMapConverter, false, nullptr, false, nullptr)                                 \
    X(unfoldSet, "unfold_set", StringSetConverter, false, nullptr, false, nullptr)                                     \
    X(order, "order", IntCodec, true, nullptr, false, nullptr)                                                         \
    X(overrides, "overrides", ProfileOverridesConverter, true, nullptr, false, nullptr)

// order is a nullable integer: a script without a position stores NULL, which SQLite sorts before
// the numbers in ascending order.
#define TOVRIN_SCRIPTS_COLUMNS(X)                                                                                      \
    X(id, "id", IntCodec, false, nullptr, false, nullptr)                                                              \
    X(label, "label", TextCodec, false, nullptr, false, nullptr)                                                       \
    X(lastUpdateTime, "last_update_time", DateTimeCodec, false, nullptr, false, nullptr)                               \
    X(url, "url", TextCodec, true, nullptr, false, nullptr)                                                            \
    X(order, "order", IntCodec, true, nullptr, false, nullptr)

// profile_id is nullable, so a rule can exist without belonging to a profile. order is text here,
// unlike in profiles and scripts, and text compares character by character: "10" comes before "9".
// no_resolve and src have a default, so an insert may leave them out.
#define TOVRIN_RULES_COLUMNS(X)                                                                                        \
    X(id, "id", IntCodec, false, nullptr, false, nullptr)                                                              \
    X(profileId, "profile_id", IntCodec, true, nullptr, false, "profiles")                                             \
    X(ruleAction, "rule_action", EnumCodec<RuleAction>, false, nullptr, false, nullptr)                                \
    X(content, "content", TextCodec, true, nullptr, false, nullptr)                                                    \
    X(ruleTarget, "rule_target", TextCodec, true, nullptr, false, nullptr)                                             \
    X(ruleProvider, "rule_provider", TextCodec, true, nullptr, false, nullptr)                                         \
    X(subRule, "sub_rule", TextCodec, true, nullptr, false, nullptr)                                                   \
    X(noResolve, "no_resolve", BoolCodec, false, "0", true, nullptr)                                                   \
    X(src, "src", BoolCodec, false, "0", true, nullptr)                                                                \
    X(order, "order", TextCodec, true, nullptr, false, nullptr)

// A row carries no data beyond its two ids: that it exists is the whole information. Each pair can
// be stored once, and neither id may be null.
#define TOVRIN_DISABLED_RULES_COLUMNS(X)                                                                               \
    X(profileId, "profile_id", IntCodec, false, nullptr, false, "profiles")                                            \
    X(ruleId, "rule_id", IntCodec, false, nullptr, false, "rules")

// profile_id is required here, while in rules it may be null. The default of definition is SQL
// text, so the inner single quotes are needed to make it the two-character string {}. type is
// plain text and not an enum codec, unlike the type column of profiles.
#define TOVRIN_PROXY_GROUPS_COLUMNS(X)                                                                                 \
    X(id, "id", IntCodec, false, nullptr, false, nullptr)                                                              \
    X(profileId, "profile_id", IntCodec, false, nullptr, false, "profiles")                                            \
    X(name, "name", TextCodec, false, nullptr, false, nullptr)                                                         \
    X(type, "type", TextCodec, false, nullptr, false, nullptr)                                                         \
    X(proxies, "proxies", StringListConverter, true, nullptr, false, nullptr)                                          \
    X(use, "use", StringListConverter, true, nullptr, false, nullptr)                                                  \
    X(definition, "definition", TextCodec, false, "'{}'", false, nullptr)                                              \
    X(order, "order", TextCodec, true, nullptr, false, nullptr)

// The url itself is the key, so there is one row per url. last_accessed goes through IntCodec, not
// DateTimeCodec, so callers deal with a bare integer.
#define TOVRIN_ICON_RECORDS_COLUMNS(X)                                                                                 \
    X(url, "url", TextCodec, false, nullptr, false, nullptr)                                                           \
    X(lastAccessed, "last_accessed", IntCodec, false, nullptr, false, nullptr)

// last_update_time is nullable here but required in scripts, so a set can be stored before it has
// an update time.
#define TOVRIN_ICON_SETS_COLUMNS(X)                                                                                    \
    X(id, "id", IntCodec, false, nullptr, false, nullptr)                                                              \
    X(name, "name", TextCodec, false, nullptr, false, nullptr)                                                         \
    X(url, "url", TextCodec, false, nullptr, false, nullptr)                                                           \
    X(icons, "icons", IconSetIconsConverter, false, nullptr, false, nullptr)                                           \
    X(lastUpdateTime, "last_update_time", DateTimeCodec, true, nullptr, false, nullptr)                                \
    X(order, "order", IntCodec, true, nullptr, false, nullptr)

// kind must be present, but behavior and format may be null, so readers have to handle a provider
// without them.
#define TOVRIN_CLASH_PROVIDERS_COLUMNS(X)                                                                              \
    X(id, "id", IntCodec, false, nullptr, false, nullptr)                                                              \
    X(kind, "kind", EnumCodec<ProviderKind>, false, nullptr, false, nullptr)                                           \
    X(label, "label", TextCodec, false, nullptr, false, nullptr)                                                       \
    X(url, "url", TextCodec, false, nullptr, false, nullptr)                                                           \
    X(behavior, "behavior", EnumCodec<RuleProviderBehavior>, true, nullptr, false, nullptr)                            \
    X(format, "format", EnumCodec<RuleProviderFormat>, true, nullptr, false, nullptr)                                  \
    X(order, "order", IntCodec, true, nullptr, false, nullptr)

// definition goes through a JSON converter here, while the column of the same name in proxy_groups
// is plain text. It has no default, so a new row must supply it.
#define TOVRIN_CUSTOM_PROXIES_COLUMNS(X)                                                                               \
    X(id, "id", IntCodec, false, nullptr, false, nullptr)                                                              \
    X(definition, "definition", JsonMapConverter, false, nullptr, false, nullptr)                                      \
    X(order, "order", TextCodec, true, nullptr, false, nullptr)                                                        \
    X(emptyOptions, "empty_options", StringSetConverter, true, nullptr, false, nullptr)

// The pair of profile and proxy is the key, so a proxy has at most one target per profile and may
// have a different one in another profile.
#define TOVRIN_PROXY_DIALERS_COLUMNS(X)                                                                                \
    X(profileId, "profile_id", IntCodec, false, nullptr, false, "profiles")                                            \
    X(proxyId, "proxy_id", IntCodec, false, nullptr, false, "custom_proxies")                                          \
    X(target, "target", TextCodec, false, nullptr, false, nullptr)

// Row record fields and companion members.
#define TOVRIN_ROW_FIELD(member, sql, Codec, nullable, def, check, ref) FieldType<Codec, nullable> member{};
// For a nullable column two levels of absence meet here: the outer optional says whether the
// column is written, the inner type whether its value is NULL. Assigning std::nullopt empties the
// outer one, which leaves the column out of the write; it does not store NULL.
#define TOVRIN_COMPANION_MEMBER(member, sql, Codec, nullable, def, check, ref)                                         \
    std::optional<FieldType<Codec, nullable>> member{};

/// The declarations every row record shares.
#define TOVRIN_ROW_RECORD_API(Record)                                                                                  \
    bool operator==(const Record &) const = default;                                                                   \
    /** Reads a result row; columns under "<prefix>.<column>" when a prefix is given. */                               \
    static Record map(const Row &row, const QString &tablePrefix = {});                                                \
    /** Every field as column values, null fields left out. */                                                         \
    [[nodiscard]] ColumnValues toColumns() const;                                                                      \
    [[nodiscard]] Json toJson() const;                                                                                 \
    [[nodiscard]] QString toString() const;                                                                            \
    [[nodiscard]] size_t hash() const;

/// The declarations every companion shares.
#define TOVRIN_COMPANION_API(Companion)                                                                                \
    bool operator==(const Companion &) const = default;                                                                \
    /** The present members as column values; a present null writes NULL. */                                           \
    [[nodiscard]] ColumnValues toColumns() const;                                                                      \
    [[nodiscard]] QString toString() const;

// Without extern, a const at namespace scope would be private to its source file. Refer to these
// objects and do not copy them: the index cache of a result set knows a table by its address, so a
// copy would get cache entries of its own.
extern const TableDef profilesTable;
extern const TableDef scriptsTable;
extern const TableDef rulesTable;
extern const TableDef disabledRulesTable;
extern const TableDef proxyGroupsTable;
extern const TableDef iconRecordsTable;
extern const TableDef iconSetsTable;
extern const TableDef clashProvidersTable;
extern const TableDef customProxiesTable;
extern const TableDef proxyDialersTable;

// Fields follow the column list in order and are value-initialised by the braces in the field
// macro. Comparison covers every column, id included. The id is an ordinary field here, so
// toColumns() passes it on and an upsert meets the stored row with that id; a companion can leave
// it absent.
struct RawProfile {
    // Gives generic code such as put() the definition without an instance; map() uses it to look
    // up the column positions.
    static const TableDef &table() { return profilesTable; }
    TOVRIN_PROFILES_COLUMNS(TOVRIN_ROW_FIELD)
    TOVRIN_ROW_RECORD_API(RawProfile)
};

struct RawScript {
    static const TableDef &table() { return scriptsTable; }
    TOVRIN_SCRIPTS_COLUMNS(TOVRIN_ROW_FIELD)
    TOVRIN_ROW_RECORD_API(RawScript)
};

// A record with a null profileId is a valid row: it is read like the other nullable columns, and
// toColumns() leaves it out.
struct RawRule {
    static const TableDef &table() { return rulesTable; }
    TOVRIN_RULES_COLUMNS(TOVRIN_ROW_FIELD)
    TOVRIN_ROW_RECORD_API(RawRule)
};

// There is no id field; the two fields together identify the row, so picking out a single row
// takes both.
struct RawDisabledRule {
    static const TableDef &table() { return disabledRulesTable; }
    TOVRIN_DISABLED_RULES_COLUMNS(TOVRIN_ROW_FIELD)
    TOVRIN_ROW_RECORD_API(RawDisabledRule)
};

// proxies and use pass through a list converter when the row is read, while definition stays text
// that the reader has to parse.
struct RawProxyGroup {
    static const TableDef &table() { return proxyGroupsTable; }
    TOVRIN_PROXY_GROUPS_COLUMNS(TOVRIN_ROW_FIELD)
    TOVRIN_ROW_RECORD_API(RawProxyGroup)
};

// The one record without a companion: it can be passed to put() itself. A url that is already
// stored then gets its last_accessed updated instead of a second row.
struct IconRecord {
    static const TableDef &table() { return iconRecordsTable; }
    TOVRIN_ICON_RECORDS_COLUMNS(TOVRIN_ROW_FIELD)
    TOVRIN_ROW_RECORD_API(IconRecord)
};

// map() decodes every column, so reading a set converts its whole icon list even when only the
// name is wanted.
struct RawIconSet {
    static const TableDef &table() { return iconSetsTable; }
    TOVRIN_ICON_SETS_COLUMNS(TOVRIN_ROW_FIELD)
    TOVRIN_ROW_RECORD_API(RawIconSet)
};

struct RawClashProvider {
    static const TableDef &table() { return clashProvidersTable; }
    TOVRIN_CLASH_PROVIDERS_COLUMNS(TOVRIN_ROW_FIELD)
    TOVRIN_ROW_RECORD_API(RawClashProvider)
};

// order is text, as in rules and proxy_groups, so positions compare as strings.
struct RawCustomProxy {
    static const TableDef &table() { return customProxiesTable; }
    TOVRIN_CUSTOM_PROXIES_COLUMNS(TOVRIN_ROW_FIELD)
    TOVRIN_ROW_RECORD_API(RawCustomProxy)
};

// profileId and proxyId refer to rows of two other tables. target is plain text with no reference,
// so the schema does not check that what it names exists.
struct RawProxyDialer {
    static const TableDef &table() { return proxyDialersTable; }
    TOVRIN_PROXY_DIALERS_COLUMNS(TOVRIN_ROW_FIELD)
    TOVRIN_ROW_RECORD_API(RawProxyDialer)
};

/// Absent members leave their column alone (or give it its default on insert).
struct ProfilesCompanion {
    // put() takes the table from here and the columns from toColumns(), so a companion must return
    // the table whose list it was built from.
    static const TableDef &table() { return profilesTable; }
    TOVRIN_PROFILES_COLUMNS(TOVRIN_COMPANION_MEMBER)
    TOVRIN_COMPANION_API(ProfilesCompanion)
    static ProfilesCompanion insert(ProfileType type, QString label, QString url, ExtendType extendType,
        std::int64_t autoUpdateDurationMillis, bool autoUpdate, QList<std::pair<QString, QString>> selectedMap,
        QStringList unfoldSet);
};

struct ScriptsCompanion {
    static const TableDef &table() { return scriptsTable; }
    TOVRIN_SCRIPTS_COLUMNS(TOVRIN_COMPANION_MEMBER)
    TOVRIN_COMPANION_API(ScriptsCompanion)
    static ScriptsCompanion insert(QString label, DateTime lastUpdateTime);
};

struct RulesCompanion {
    static const TableDef &table() { return rulesTable; }
    TOVRIN_RULES_COLUMNS(TOVRIN_COMPANION_MEMBER)
    TOVRIN_COMPANION_API(RulesCompanion)
    static RulesCompanion insert(RuleAction ruleAction);
};

// rowid shows up in comparison and, as a fixed text, in toString(). It is not in the column list,
// so setting it would not change what is written.
struct DisabledRulesCompanion {
    static const TableDef &table() { return disabledRulesTable; }
    TOVRIN_DISABLED_RULES_COLUMNS(TOVRIN_COMPANION_MEMBER)
    /// SQLite's row id; never set, so always absent.
    std::optional<std::int64_t> rowid{};
    TOVRIN_COMPANION_API(DisabledRulesCompanion)
    static DisabledRulesCompanion insert(std::int64_t profileId, std::int64_t ruleId);
};

// insert() leaves order absent, so a new group has a NULL position unless the caller sets one
// first.
struct ProxyGroupsCompanion {
    static const TableDef &table() { return proxyGroupsTable; }
    TOVRIN_PROXY_GROUPS_COLUMNS(TOVRIN_COMPANION_MEMBER)
    TOVRIN_COMPANION_API(ProxyGroupsCompanion)
    static ProxyGroupsCompanion insert(std::int64_t profileId, QString name, QString type);
};

struct IconSetsCompanion {
    static const TableDef &table() { return iconSetsTable; }
    TOVRIN_ICON_SETS_COLUMNS(TOVRIN_COMPANION_MEMBER)
    TOVRIN_COMPANION_API(IconSetsCompanion)
    static IconSetsCompanion insert(QString name, QString url, QList<IconSetIcon> icons);
};

struct ClashProvidersCompanion {
    static const TableDef &table() { return clashProvidersTable; }
    TOVRIN_CLASH_PROVIDERS_COLUMNS(TOVRIN_COMPANION_MEMBER)
    TOVRIN_COMPANION_API(ClashProvidersCompanion)
    static ClashProvidersCompanion insert(ProviderKind kind, QString label, QString url);
};

// No insert() here: the caller sets definition itself, the one column besides id that is neither
// nullable nor given a default.
struct CustomProxiesCompanion {
    static const TableDef &table() { return customProxiesTable; }
    TOVRIN_CUSTOM_PROXIES_COLUMNS(TOVRIN_COMPANION_MEMBER)
    TOVRIN_COMPANION_API(CustomProxiesCompanion)
};

// The row is identified by profileId and proxyId, so both must be present for an upsert to find
// the stored row and replace its target.
struct ProxyDialersCompanion {
    static const TableDef &table() { return proxyDialersTable; }
    TOVRIN_PROXY_DIALERS_COLUMNS(TOVRIN_COMPANION_MEMBER)
    /// SQLite's row id; never set, so always absent.
    std::optional<std::int64_t> rowid{};
    TOVRIN_COMPANION_API(ProxyDialersCompanion)
    static ProxyDialersCompanion insert(std::int64_t profileId, std::int64_t proxyId, QString target);
};

#undef TOVRIN_ROW_FIELD
#undef TOVRIN_COMPANION_MEMBER
#undef TOVRIN_ROW_RECORD_API
#undef TOVRIN_COMPANION_API

/// The ten tables in schema order.
[[nodiscard]] std::span<const TableDef *const> allTables();
/// The four indexes in schema order.
[[nodiscard]] std::span<const IndexDef *const> allIndexes();
// Gives nullptr for a name that is not one of the tables, so check before use; otherwise a pointer
// to the shared definition, which the caller does not own.
[[nodiscard]] const TableDef *findTable(const QString &name);

} // namespace tovrin
