/*
 * Defines the schema objects and expands the column lists into the code that moves rows between
 * SQLite and C++ records. Reading goes from a Row through map(), which uses column positions
 * cached in the result set; writing goes from a record or companion through toColumns() to an
 * upsert. One list produces both the ColumnDef array and the field readers, so the two agree on
 * column order. The insert() functions build companions holding the columns a new row must supply.
 */
#include "database/tables.h"

#include <functional>

namespace tovrin {

// Makes one array element per list entry, trailing comma included. The member name is dropped,
// since the schema knows only the SQL name, and the SQL type comes from the codec.
#define TOVRIN_COLUMN_DEF(member, sql, Codec, nullable, def, check, ref)                                               \
    ColumnDef{sql, Codec::sqlType, nullable, def, check, ref},

namespace {

// Key names are compared as text with column names when an upsert is built, so each must equal a
// name in its column list. The order here is the order in the ON CONFLICT target.
constexpr const char *idKey[] = {"id"};
constexpr const char *disabledRulesKey[] = {"profile_id", "rule_id"};
constexpr const char *iconRecordsKey[] = {"url"};
constexpr const char *proxyDialersKey[] = {"profile_id", "proxy_id"};

// A column's position in its array is the position map() uses to pick its index, so both must stay
// expanded from one list.
constexpr ColumnDef profilesColumns[] = {TOVRIN_PROFILES_COLUMNS(TOVRIN_COLUMN_DEF)};
constexpr ColumnDef scriptsColumns[] = {TOVRIN_SCRIPTS_COLUMNS(TOVRIN_COLUMN_DEF)};
constexpr ColumnDef rulesColumns[] = {TOVRIN_RULES_COLUMNS(TOVRIN_COLUMN_DEF)};
constexpr ColumnDef disabledRulesColumns[] = {TOVRIN_DISABLED_RULES_COLUMNS(TOVRIN_COLUMN_DEF)};
constexpr ColumnDef proxyGroupsColumns[] = {TOVRIN_PROXY_GROUPS_COLUMNS(TOVRIN_COLUMN_DEF)};
constexpr ColumnDef iconRecordsColumns[] = {TOVRIN_ICON_RECORDS_COLUMNS(TOVRIN_COLUMN_DEF)};
constexpr ColumnDef iconSetsColumns[] = {TOVRIN_ICON_SETS_COLUMNS(TOVRIN_COLUMN_DEF)};
constexpr ColumnDef clashProvidersColumns[] = {TOVRIN_CLASH_PROVIDERS_COLUMNS(TOVRIN_COLUMN_DEF)};
constexpr ColumnDef customProxiesColumns[] = {TOVRIN_CUSTOM_PROXIES_COLUMNS(TOVRIN_COLUMN_DEF)};
constexpr ColumnDef proxyDialersColumns[] = {TOVRIN_PROXY_DIALERS_COLUMNS(TOVRIN_COLUMN_DEF)};

constexpr const char *ruleTargetColumns[] = {"rule_target"};
// Shared by the rules and proxy_groups indexes. With profile_id first, SQLite can find one
// profile's rows and read them in order from the same index.
constexpr const char *profileOrderColumns[] = {"profile_id", "order"};
// With url after last_accessed the index holds both columns of icon_records, so it can answer a
// query by access time without reading the table.
constexpr const char *lastAccessedColumns[] = {"last_accessed", "url"};

const IndexDef idxRuleTarget{"idx_rule_target", "rules", ruleTargetColumns};
const IndexDef idxRulesProfileOrder{"idx_rules_profile_order", "rules", profileOrderColumns};
const IndexDef idxProxyGroupsProfileOrder{"idx_proxy_groups_profile_order", "proxy_groups", profileOrderColumns};
const IndexDef lastAccessedUrl{"last_accessed_url", "icon_records", lastAccessedColumns};

} // namespace

#undef TOVRIN_COLUMN_DEF

// These definitions get external linkage from the extern declarations in the header, which makes
// one shared object per table. columnIndexes() compares tables by address and depends on that.
const TableDef profilesTable{"profiles", profilesColumns, idKey};
const TableDef scriptsTable{"scripts", scriptsColumns, idKey};
const TableDef rulesTable{"rules", rulesColumns, idKey};
const TableDef disabledRulesTable{"disabled_rules", disabledRulesColumns, disabledRulesKey};
const TableDef proxyGroupsTable{"proxy_groups", proxyGroupsColumns, idKey};
const TableDef iconRecordsTable{"icon_records", iconRecordsColumns, iconRecordsKey};
const TableDef iconSetsTable{"icon_sets", iconSetsColumns, idKey};
const TableDef clashProvidersTable{"clash_providers", clashProvidersColumns, idKey};
const TableDef customProxiesTable{"custom_proxies", customProxiesColumns, idKey};
const TableDef proxyDialersTable{"proxy_dialers", proxyDialersColumns, proxyDialersKey};

namespace {
// Each table stands after the ones its columns refer to: rules after profiles, disabled_rules
// after both, proxy_dialers after custom_proxies. A new table needs a place here as well as a
// definition above, or allTables() and findTable() will not see it.
const TableDef *const tablesInOrder[]
    = {&profilesTable, &scriptsTable, &rulesTable, &disabledRulesTable, &proxyGroupsTable, &iconRecordsTable,
        &iconSetsTable, &clashProvidersTable, &customProxiesTable, &proxyDialersTable};
const IndexDef *const indexesInOrder[]
    = {&idxRuleTarget, &idxRulesProfileOrder, &idxProxyGroupsProfileOrder, &lastAccessedUrl};
} // namespace

std::span<const TableDef *const> allTables()
{
    return tablesInOrder;
}

std::span<const IndexDef *const> allIndexes()
{
    return indexesInOrder;
}

// A linear scan with a case-sensitive match: "rules" finds its table, "Rules" gives nullptr.
const TableDef *findTable(const QString &name)
{
    for (const TableDef *t : tablesInOrder) {
        if (name == QLatin1String(t->name)) {
            return t;
        }
    }
    return nullptr;
}

// Serves map(): the first row of a result set pays for the name lookups and later rows reuse them.
// The cache is a vector that may move its entries when it grows, so a returned reference holds
// only until a call with a new table or prefix; map() fetches it afresh for each row.
const std::vector<int> &ResultSet::columnIndexes(const TableDef &table, const QString &prefix) const
{
    for (const IndexCache &cached : indexCache_) {
        if (cached.table == &table && cached.prefix == prefix) {
            return cached.indexes;
        }
    }
    std::vector<int> indexes;
    indexes.reserve(table.columns.size());
    // A missing column still takes a slot, as -1, so the positions after it do not shift.
    for (const ColumnDef &c : table.columns) {
        const QString name = QString::fromLatin1(c.name);
        // With prefix "r" the column id is looked up as "r.id"; with no prefix, as plain "id".
        indexes.push_back(indexOf(prefix.isEmpty() ? name : prefix + QLatin1Char('.') + name));
    }
    indexCache_.push_back({&table, prefix, std::move(indexes)});
    return indexCache_.back().indexes;
}

// The functions every row record and companion share, spelled once.

#define TOVRIN_MAP_FIELD(member, sql, Codec, nullable, def, check, ref)                                                \
    {                                                                                                                  \
        const int at = indexes[i++];                                                                                   \
        record.member = readField<Codec, decltype(record.member)>(at < 0 ? nullptr : &row.at(at), tableName, sql);     \
    }
// A null field is skipped, so when an upsert of a whole record meets an existing row, that column
// keeps its stored value. Writing NULL takes a companion with the member present and null.
#define TOVRIN_ROW_COLUMN(member, sql, Codec, nullable, def, check, ref)                                               \
    if (!fieldIsNull<Codec>(member)) {                                                                                 \
        out.emplace_back(QStringLiteral(sql), writeField<Codec>(member));                                              \
    }
// Keys are the C++ member names, not the SQL names: currentGroupName rather than
// current_group_name. Renaming a member therefore changes the JSON, and with it the hash.
#define TOVRIN_ROW_JSON(member, sql, Codec, nullable, def, check, ref) out[#member] = fieldJson<Codec>(member);
#define TOVRIN_ROW_TEXT(member, sql, Codec, nullable, def, check, ref)                                                 \
    parts.append(QStringLiteral(#member ": ") + fieldText<Codec>(member));
// Tests only whether the member is present, not what it holds, so false, 0 and a null inside a
// present member are all written.
#define TOVRIN_COMPANION_COLUMN(member, sql, Codec, nullable, def, check, ref)                                         \
    if (member) {                                                                                                      \
        out.emplace_back(QStringLiteral(sql), writeField<Codec>(*member));                                             \
    }
#define TOVRIN_COMPANION_TEXT(member, sql, Codec, nullable, def, check, ref)                                           \
    parts.append(QStringLiteral(#member ": ")                                                                          \
        + (member ? QStringLiteral("Value(") + fieldText<Codec>(*member) + QLatin1Char(')')                            \
                  : QStringLiteral("Value.absent()")));

// In map() the counter i moves one step per list entry, in line with the positions from
// columnIndexes(); a missing column reaches readField() as nullptr, along with the table and
// column names. The field macros use the locals row, record, indexes, i, tableName, out and parts
// by name, so renaming one here means renaming it there. hash() serialises the whole record to
// JSON on each call, so its cost grows with the content.
#define TOVRIN_DEFINE_ROW(Record, COLUMNS)                                                                             \
    Record Record::map(const Row &row, const QString &tablePrefix)                                                     \
    {                                                                                                                  \
        const TableDef &def = table();                                                                                 \
        const char *tableName = def.name;                                                                              \
        const std::vector<int> &indexes = row.resultSet().columnIndexes(def, tablePrefix);                             \
        std::size_t i = 0;                                                                                             \
        Record record;                                                                                                 \
        COLUMNS(TOVRIN_MAP_FIELD)                                                                                      \
        return record;                                                                                                 \
    }                                                                                                                  \
    ColumnValues Record::toColumns() const                                                                             \
    {                                                                                                                  \
        ColumnValues out;                                                                                              \
        COLUMNS(TOVRIN_ROW_COLUMN)                                                                                     \
        return out;                                                                                                    \
    }                                                                                                                  \
    Json Record::toJson() const                                                                                        \
    {                                                                                                                  \
        Json out = Json::object();                                                                                     \
        COLUMNS(TOVRIN_ROW_JSON)                                                                                       \
        return out;                                                                                                    \
    }                                                                                                                  \
    QString Record::toString() const                                                                                   \
    {                                                                                                                  \
        QStringList parts;                                                                                             \
        COLUMNS(TOVRIN_ROW_TEXT)                                                                                       \
        return QStringLiteral(#Record "(") + parts.join(QStringLiteral(", ")) + QLatin1Char(')');                      \
    }                                                                                                                  \
    size_t Record::hash() const                                                                                        \
    {                                                                                                                  \
        return std::hash<std::string>{}(toJson().dump());                                                              \
    }

// Companions get no reader and no JSON, only what a write and a log line need. EXTRA_TEXT is
// pasted as a statement after the columns and is empty for the tables keyed by id.
#define TOVRIN_DEFINE_COMPANION(Companion, COLUMNS, EXTRA_TEXT)                                                        \
    ColumnValues Companion::toColumns() const                                                                          \
    {                                                                                                                  \
        ColumnValues out;                                                                                              \
        COLUMNS(TOVRIN_COMPANION_COLUMN)                                                                               \
        return out;                                                                                                    \
    }                                                                                                                  \
    QString Companion::toString() const                                                                                \
    {                                                                                                                  \
        QStringList parts;                                                                                             \
        COLUMNS(TOVRIN_COMPANION_TEXT)                                                                                 \
        EXTRA_TEXT                                                                                                     \
        return QStringLiteral(#Companion "(") + parts.join(QStringLiteral(", ")) + QLatin1Char(')');                   \
    }

// A fixed text, since rowid is declared outside the column list and toColumns() does not emit it.
// The two companions with a two-column key use it.
#define TOVRIN_ROWID_TEXT parts.append(QStringLiteral("rowid: Value.absent()"));

// Pair each record with the list its struct uses in the header; otherwise fields go unread or the
// build fails. There are ten records but nine companions, as icon_records has none.
TOVRIN_DEFINE_ROW(RawProfile, TOVRIN_PROFILES_COLUMNS)
TOVRIN_DEFINE_ROW(RawScript, TOVRIN_SCRIPTS_COLUMNS)
TOVRIN_DEFINE_ROW(RawRule, TOVRIN_RULES_COLUMNS)
TOVRIN_DEFINE_ROW(RawDisabledRule, TOVRIN_DISABLED_RULES_COLUMNS)
TOVRIN_DEFINE_ROW(RawProxyGroup, TOVRIN_PROXY_GROUPS_COLUMNS)
TOVRIN_DEFINE_ROW(IconRecord, TOVRIN_ICON_RECORDS_COLUMNS)
TOVRIN_DEFINE_ROW(RawIconSet, TOVRIN_ICON_SETS_COLUMNS)
TOVRIN_DEFINE_ROW(RawClashProvider, TOVRIN_CLASH_PROVIDERS_COLUMNS)
TOVRIN_DEFINE_ROW(RawCustomProxy, TOVRIN_CUSTOM_PROXIES_COLUMNS)
TOVRIN_DEFINE_ROW(RawProxyDialer, TOVRIN_PROXY_DIALERS_COLUMNS)

TOVRIN_DEFINE_COMPANION(ProfilesCompanion, TOVRIN_PROFILES_COLUMNS, )
TOVRIN_DEFINE_COMPANION(ScriptsCompanion, TOVRIN_SCRIPTS_COLUMNS, )
TOVRIN_DEFINE_COMPANION(RulesCompanion, TOVRIN_RULES_COLUMNS, )
TOVRIN_DEFINE_COMPANION(DisabledRulesCompanion, TOVRIN_DISABLED_RULES_COLUMNS, TOVRIN_ROWID_TEXT)
TOVRIN_DEFINE_COMPANION(ProxyGroupsCompanion, TOVRIN_PROXY_GROUPS_COLUMNS, )
TOVRIN_DEFINE_COMPANION(IconSetsCompanion, TOVRIN_ICON_SETS_COLUMNS, )
TOVRIN_DEFINE_COMPANION(ClashProvidersCompanion, TOVRIN_CLASH_PROVIDERS_COLUMNS, )
TOVRIN_DEFINE_COMPANION(CustomProxiesCompanion, TOVRIN_CUSTOM_PROXIES_COLUMNS, )
TOVRIN_DEFINE_COMPANION(ProxyDialersCompanion, TOVRIN_PROXY_DIALERS_COLUMNS, TOVRIN_ROWID_TEXT)

ProfilesCompanion ProfilesCompanion::insert(ProfileType type, QString label, QString url, ExtendType extendType,
    std::int64_t autoUpdateDurationMillis, bool autoUpdate, QList<std::pair<QString, QString>> selectedMap,
    QStringList unfoldSet)
{
    // The parameters are the columns that are neither nullable nor given a default, apart from id.
    // Leaving id absent keeps it out of the INSERT column list.
    ProfilesCompanion c;
    c.type = type;
    c.label = std::move(label);
    c.url = std::move(url);
    c.extendType = extendType;
    c.autoUpdateDurationMillis = autoUpdateDurationMillis;
    c.autoUpdate = autoUpdate;
    c.selectedMap = std::move(selectedMap);
    c.unfoldSet = std::move(unfoldSet);
    return c;
}

ScriptsCompanion ScriptsCompanion::insert(QString label, DateTime lastUpdateTime)
{
    ScriptsCompanion c;
    c.label = std::move(label);
    c.lastUpdateTime = lastUpdateTime;
    return c;
}

RulesCompanion RulesCompanion::insert(RuleAction ruleAction)
{
    // One argument is enough: no_resolve and src are not nullable but default to 0, and the other
    // columns besides id are nullable.
    RulesCompanion c;
    c.ruleAction = ruleAction;
    return c;
}

DisabledRulesCompanion DisabledRulesCompanion::insert(std::int64_t profileId, std::int64_t ruleId)
{
    // Both columns form the key, so storing a pair that already exists changes nothing.
    DisabledRulesCompanion c;
    c.profileId = profileId;
    c.ruleId = ruleId;
    return c;
}

ProxyGroupsCompanion ProxyGroupsCompanion::insert(std::int64_t profileId, QString name, QString type)
{
    // definition stays absent here and takes its schema default, the text {}, on insert.
    ProxyGroupsCompanion c;
    c.profileId = profileId;
    c.name = std::move(name);
    c.type = std::move(type);
    return c;
}

IconSetsCompanion IconSetsCompanion::insert(QString name, QString url, QList<IconSetIcon> icons)
{
    // icons is required even when there are none: an empty list is still a present member and is
    // written through the converter.
    IconSetsCompanion c;
    c.name = std::move(name);
    c.url = std::move(url);
    c.icons = std::move(icons);
    return c;
}

ClashProvidersCompanion ClashProvidersCompanion::insert(ProviderKind kind, QString label, QString url)
{
    ClashProvidersCompanion c;
    c.kind = kind;
    c.label = std::move(label);
    c.url = std::move(url);
    return c;
}

ProxyDialersCompanion ProxyDialersCompanion::insert(std::int64_t profileId, std::int64_t proxyId, QString target)
{
    // All three columns are set. Storing a second row for the same profile and proxy replaces only
    // target, because the other two are the conflict key.
    ProxyDialersCompanion c;
    c.profileId = profileId;
    c.proxyId = proxyId;
    c.target = std::move(target);
    return c;
}

} // namespace tovrin
