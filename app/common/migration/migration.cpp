/*
 * Brings data stored in an older layout into the current one. Migration::run() reads the stored
 * map, lets migrate() convert it when isV0() recognises the old layout, and then lets upgrade()
 * apply numbered one-time steps. The conversion gives old ids new numeric ones and writes scripts
 * and profiles under them, while the rows go to the store's restore(). A small id map file is
 * saved before those files and removed only after the version is recorded, so an interrupted run
 * can be repeated with the same ids.
 */
#include "common/migration/migration.h"

#include "base/common_print.h"
#include "base/date_time.h"
#include "base/snowflake.h"
#include "base/worker_pool.h"
#include "common/files/app_path.h"
#include "common/files/file_ext.h"
#include "common/settings/preferences.h"
#include "models/disabled_rule.h"
#include "models/profile.h"
#include "models/rule.h"
#include "models/script.h"

#include <QCoroFuture>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QtConcurrent/QtConcurrentRun>

#include <cerrno>
#include <utility>

namespace tovrin {

// --- the store of the application ---

AppMigrationStore::AppMigrationStore(Preferences &preferences, Restorer restorer)
    : preferences_(&preferences)
    , restorer_(std::move(restorer))
{
}

// The forwarding methods of this store are not coroutines: they return the task of the preferences
// as it is, so the caller's co_await drives it directly.
QCoro::Task<std::optional<Json>> AppMigrationStore::getConfigMap()
{
    return preferences_->getConfigMap();
}
QCoro::Task<std::int64_t> AppMigrationStore::getVersion()
{
    return preferences_->getVersion();
}
QCoro::Task<void> AppMigrationStore::setVersion()
{
    return preferences_->setVersion();
}
QCoro::Task<std::int64_t> AppMigrationStore::getUpgradeVersion()
{
    return preferences_->getUpgradeVersion();
}
QCoro::Task<void> AppMigrationStore::setUpgradeVersion()
{
    return preferences_->setUpgradeVersion();
}
QCoro::Task<std::optional<Json>> AppMigrationStore::getClashConfigMap()
{
    return preferences_->getClashConfigMap();
}
QCoro::Task<void> AppMigrationStore::clearClashConfig()
{
    return preferences_->clearClashConfig();
}
QCoro::Task<bool> AppMigrationStore::saveConfig(Config config)
{
    return preferences_->saveConfig(std::move(config));
}
QCoro::Task<bool> AppMigrationStore::isAvailable()
{
    return preferences_->isInit();
}
QCoro::Task<void> AppMigrationStore::restore(MigrationData data)
{
    return restorer_(std::move(data));
}

// --- the id map ---

namespace {

/// A file of ours that lies elsewhere must never be written through a name
/// taken from old data: only a plain name of one path segment may be joined.
bool isPlainFileName(const QString &name)
{
    // Both separators are refused whatever the platform: "../x" fails on the slash and "a\b" on
    // the backslash, while "a.b" passes.
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..")
        && !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')) && !name.contains(QChar(0));
}

// Reads the source completely before the target is touched, so a failed read leaves an existing
// target as it was.
void copyFile(const QString &from, const QString &to)
{
    QFile source(from);
    if (!source.open(QIODevice::ReadOnly)) {
        throw FileSystemError(QStringLiteral("open"), from, errno);
    }
    const QByteArray bytes = source.readAll();
    // readAll() returns what it got even when reading broke off; only error() tells a cut-off
    // result from an empty or complete file.
    if (source.error() != QFileDevice::NoError) {
        throw FileSystemError(QStringLiteral("read"), from, errno);
    }
    writeBytesAtomically(to, bytes);
}

// A text id is its own key, without JSON quotes; another kind of value, such as a number, is keyed
// by its JSON text.
QString idKey(const Json &id)
{
    return id.is_string() ? QString::fromStdString(id.get<std::string>()) : toJsonText(id);
}

/// The key of a rule's old id; a rule without one cannot be given a lasting id.
QString ruleIdKey(const Json &rule)
{
    // A null id counts as missing. giveAllIds() meets this failure first, before the id map or a
    // converted file is written.
    if (!rule.is_object() || !rule.contains("id") || rule.at("id").is_null()) {
        throw std::invalid_argument("an old rule has no id");
    }
    return idKey(rule.at("id"));
}

// The result points into the map and is valid only while that entry stays in place. A key holding
// null gives a pointer to a null value, not nullptr, so callers test for that separately.
const Json *findKey(const Json &map, const char *key)
{
    if (!map.is_object()) {
        return nullptr;
    }
    const auto it = map.find(key);
    return it == map.end() ? nullptr : &*it;
}

/// The list under the key: empty when missing or null; anything else but a
/// list fails the conversion.
Json listAt(const Json &map, const char *key)
{
    const Json *value = findKey(map, key);
    if (value == nullptr || value->is_null()) {
        return Json::array();
    }
    if (!value->is_array()) {
        throw std::invalid_argument(std::string("\"") + key + "\" is not a list");
    }
    return *value;
}

// A missing key, a value that is no text and an empty text all give an empty string; isTextAt()
// tells the last one apart from the others.
QString textAt(const Json &map, const char *key)
{
    const Json *value = findKey(map, key);
    return value != nullptr && value->is_string() ? QString::fromStdString(value->get<std::string>()) : QString();
}

bool isTextAt(const Json &map, const char *key)
{
    const Json *value = findKey(map, key);
    return value != nullptr && value->is_string();
}

/// The scripts of the old document: "scripts", or "scriptProps" → "scripts" when that is empty.
Json oldScripts(const Json &map)
{
    Json scripts = listAt(map, "scripts");
    if (scripts.empty()) {
        if (const Json *props = findKey(map, "scriptProps"); props != nullptr && props->is_object()) {
            scripts = listAt(*props, "scripts");
        }
    }
    return scripts;
}

// An empty text passes, only its type counts. giveAllIds() and the conversion must both use this
// test, so that the scripts converted are those that have an id.
bool isUsableScript(const Json &item)
{
    return isTextAt(item, "id") && isTextAt(item, "content") && isTextAt(item, "label");
}

/// A profile is converted when its id is a text that can name its old file.
bool isUsableProfile(const Json &item, bool logSkipped)
{
    // The check runs twice for a profile, in giveAllIds() and in the conversion; only the second
    // call passes logSkipped, so a skip is logged once per run.
    if (!isTextAt(item, "id")) {
        return false;
    }
    if (!isPlainFileName(textAt(item, "id"))) {
        if (logSkipped) {
            commonPrint.log(QStringLiteral("migration: skipped a profile whose id is not a plain file name"));
        }
        return false;
    }
    return true;
}

// Points into the profile, or is nullptr when either level is missing or not a map.
const Json *standardOverwrite(const Json &profile)
{
    const Json *overwrite = findKey(profile, "overwrite");
    if (overwrite == nullptr || !overwrite->is_object()) {
        return nullptr;
    }
    const Json *standard = findKey(*overwrite, "standardOverwrite");
    return standard != nullptr && standard->is_object() ? standard : nullptr;
}

/// Gives every old id its new id, in the order the conversion meets them,
/// before anything is written: scripts, global rules, then each profile and
/// its added rules.
void giveAllIds(const Json &map, MigrationIdMap &ids)
{
    // The walk must cover the ids that migrateLegacyConfig() later passes to met(), which
    // dereferences the lookup without a check. A new source of ids there needs its counterpart
    // here.
    for (const Json &item : oldScripts(map)) {
        if (isUsableScript(item)) {
            ids.give(textAt(item, "id"));
        }
    }
    for (const Json &item : listAt(map, "rules")) {
        ids.give(ruleIdKey(item));
    }
    for (const Json &item : listAt(map, "profiles")) {
        if (!isUsableProfile(item, false)) {
            continue;
        }
        ids.give(textAt(item, "id"));
        if (const Json *standard = standardOverwrite(item)) {
            for (const Json &rule : listAt(*standard, "addedRules")) {
                ids.give(ruleIdKey(rule));
            }
        }
    }
}

} // namespace

// A missing id gives no value instead of 0, so it can't be mistaken for a real id.
std::optional<std::int64_t> MigrationIdMap::find(const QString &oldId) const
{
    const auto it = ids.constFind(oldId);
    return it == ids.cend() ? std::nullopt : std::optional<std::int64_t>(*it);
}

// An old id that is already known keeps its number, which makes a repeated conversion produce the
// same ids. Scripts, rules and profiles share this one map, so equal old ids get equal new ones.
std::int64_t MigrationIdMap::give(const QString &oldId)
{
    if (const auto known = find(oldId)) {
        return *known;
    }
    const std::int64_t id = Snowflake::instance().id();
    ids.insert(oldId, id);
    // The hash has no stable order; this list keeps the order of giving, and save() writes the
    // pairs in it.
    oldIds.append(oldId);
    return id;
}

// No file means a first run and gives an empty map. A damaged file throws instead of counting as
// empty, since new ids would not match the files and rows already made under the earlier ones.
MigrationIdMap MigrationIdMap::load(const QString &path)
{
    MigrationIdMap map;
    QFile file(path);
    if (!file.exists()) {
        return map;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        throw FileSystemError(QStringLiteral("open"), path, errno);
    }
    const Json json = parseJson(file.readAll());
    if (!json.is_object() || !json.contains("ids") || !json.at("ids").is_array()) {
        throw std::invalid_argument("the migration id map is damaged");
    }
    for (const Json &pair : json.at("ids")) {
        if (!pair.is_array() || pair.size() != 2 || !pair[0].is_string() || !pair[1].is_number_integer()) {
            throw std::invalid_argument("the migration id map is damaged");
        }
        const QString oldId = QString::fromStdString(pair[0].get<std::string>());
        // When an old id appears twice, its first position and its last number count: ["a",1] and
        // ["a",2] leave one entry, a with 2.
        if (!map.ids.contains(oldId)) {
            map.oldIds.append(oldId);
        }
        map.ids.insert(oldId, pair[1].get<std::int64_t>());
    }
    map.restored = json.value("restored", false);
    return map;
}

// Writes, for example, {"ids":[["a",17]],"restored":false}. Pairs in an array keep their order,
// which an object's keys need not.
void MigrationIdMap::save(const QString &path) const
{
    Json pairs = Json::array();
    for (const QString &oldId : oldIds) {
        pairs.push_back(Json::array({oldId.toStdString(), ids.value(oldId)}));
    }
    const Json json{{"ids", pairs}, {"restored", restored}};
    writeBytesAtomically(path, QByteArray::fromStdString(json.dump()));
}

// --- the conversion ---

bool isV0(const std::optional<Json> &map)
{
    // A "proxiesStyle" that is present and not null marks the old layout; the stored version
    // number plays no part here.
    if (!map || !map->is_object()) {
        return false;
    }
    const Json *style = findKey(*map, "proxiesStyle");
    return style != nullptr && !style->is_null();
}

// Works on its own copy of the map, which is edited in place and ends up as configMap. The order
// matters: load the id map, complete it, save it, and only then write files and collect rows.
MigrationData migrateLegacyConfig(Json map, const QString &sourcePath, const QString &targetPath)
{
    const QString idMapPath = QDir(targetPath).filePath(QString::fromLatin1(MigrationIdMap::fileName));
    MigrationIdMap ids = MigrationIdMap::load(idMapPath);
    // Ids are only ever added, so an unchanged count means that a retry found them all in the
    // loaded map.
    const qsizetype knownIds = ids.oldIds.size();
    giveAllIds(map, ids);
    // The map is on disk before the first file or row, so a retry reuses it.
    if (ids.oldIds.size() != knownIds || !QFile::exists(idMapPath)) {
        ids.save(idMapPath);
    }
    // migrate() sets restored once the rows are stored, and by then the files are written too. A
    // later retry still builds the whole result, with the same ids, but leaves those files alone.
    const bool writeFiles = !ids.restored;
    // An old id has a new id only once the conversion has met it, as if the
    // ids were given out on the way.
    QSet<QString> metIds;
    const auto met = [&ids, &metIds](const QString &oldId) {
        metIds.insert(oldId);
        return *ids.find(oldId);
    };
    // For references to ids, which may point nowhere. With profiles A and B in this order, a
    // disabled rule listed in A that belongs to B is not met yet and gives no value.
    const auto metId
        = [&ids, &metIds](const QString &oldId) { return metIds.contains(oldId) ? ids.find(oldId) : std::nullopt; };

    // Access control.
    if (map.contains("accessControl")) {
        Json &accessControl = map["accessControl"];
        if (!accessControl.is_object()) {
            throw std::invalid_argument("\"accessControl\" is not a map");
        }
        // The switch used to stand beside the map and moves into it; when it is missing, null is
        // stored.
        accessControl["enable"] = map.value("isAccessControl", Json());
        if (map.contains("vpnProps")) {
            // Must come before the step below, which copies "accessControl" into
            // "accessControlProps": this way the top-level settings win over those already inside
            // "vpnProps".
            map["vpnProps"]["accessControl"] = accessControl;
        }
    }
    if (map.contains("vpnProps")) {
        Json &vpnProps = map["vpnProps"];
        if (!vpnProps.is_object()) {
            throw std::invalid_argument("\"vpnProps\" is not a map");
        }
        vpnProps["accessControlProps"] = vpnProps.value("accessControl", Json());
    }

    // Behaviour settings.
    Json appSetting = map.value("appSetting", Json::object());
    // value() uses its default only for a missing key; a key that holds null returns null and
    // needs this step.
    if (appSetting.is_null()) {
        appSetting = Json::object();
    }
    if (!appSetting.is_object()) {
        throw std::invalid_argument("\"appSetting\" is not a map");
    }
    appSetting["restoreStrategy"] = appSetting.value("recoveryStrategy", Json());
    map["appSettingProps"] = appSetting;

    map["proxiesStyleProps"] = map.value("proxiesStyle", Json());

    MigrationData data;

    // Scripts.
    const QDir target(targetPath);
    for (const Json &item : oldScripts(map)) {
        if (!isUsableScript(item)) {
            continue;
        }
        const std::int64_t id = met(textAt(item, "id"));
        if (writeFiles) {
            writeBytesAtomically(
                target.filePath(QStringLiteral("scripts/%1.js").arg(id)), textAt(item, "content").toUtf8());
        }
        Script script;
        script.id = id;
        script.label = textAt(item, "label");
        // The old script entry's time isn't consulted: converted scripts carry the time of the
        // conversion.
        script.lastUpdateTime = DateTime::now();
        data.scripts.append(script);
    }

    // Global rules.
    QList<Rule> addedRules;
    if (map.contains("rules")) {
        // Iterates by reference, unlike listAt(), which copies: the new id has to land in the map
        // that is returned as configMap.
        for (Json &item : map["rules"]) {
            const std::int64_t id = met(ruleIdKey(item));
            item["id"] = id;
            data.rules.append(Rule::parse(textAt(item, "value"), id));
        }
    }

    // Profiles.
    const QDir source(sourcePath);
    if (map.contains("profiles")) {
        for (Json &item : map["profiles"]) {
            // A skipped profile stays in the map as it was but gets no file and no entry in
            // data.profiles.
            if (!isUsableProfile(item, true)) {
                continue;
            }
            // Taken before "id" is overwritten, because the old file is still named after it.
            const QString oldId = textAt(item, "id");
            const std::int64_t id = met(oldId);
            item["id"] = id;
            if (const Json *overwrite = findKey(item, "overwrite"); overwrite != nullptr && overwrite->is_object()) {
                // A copy, so that the new keys added to item below cannot disturb what is still to
                // be read from the overwrite settings.
                const Json overwriteMap = *overwrite;
                if (const Json *standard = standardOverwrite(item)) {
                    for (const Json &rule : listAt(*standard, "addedRules")) {
                        const std::int64_t ruleId = met(ruleIdKey(rule));
                        Rule parsed = Rule::parse(textAt(rule, "value"), ruleId);
                        // Ties the rule to its profile; the global rules above leave this field as
                        // parsed.
                        parsed.profileId = id;
                        addedRules.append(parsed);
                    }
                    const Json *disabled = findKey(*standard, "disabledRuleIds");
                    if (disabled != nullptr && disabled->is_array()) {
                        for (const Json &oldRuleId : *disabled) {
                            // The profile's own added rules were met just above, so they resolve
                            // here along with global rules and those of earlier profiles. Unknown
                            // ids are dropped.
                            if (const auto ruleId = metId(idKey(oldRuleId))) {
                                data.disabledRules.append(DisabledRule{id, *ruleId});
                            }
                        }
                    }
                }
                if (const Json *scriptOverwrite = findKey(overwriteMap, "scriptOverwrite");
                    scriptOverwrite != nullptr && scriptOverwrite->is_object()) {
                    const Json *scriptId = findKey(*scriptOverwrite, "scriptId");
                    std::optional<std::int64_t> newScriptId;
                    if (scriptId != nullptr && scriptId->is_string()) {
                        // All usable scripts were met before the first profile, so a miss means
                        // that the script is gone or unusable, and "scriptId" becomes null.
                        newScriptId = metId(idKey(*scriptId));
                    }
                    item["scriptId"] = newScriptId ? Json(*newScriptId) : Json();
                }
                // Only the word "script" selects the script mode; a missing or different type
                // falls back to "standard".
                item["extendType"] = textAt(overwriteMap, "type") == QLatin1String("script") ? "script" : "standard";
            }
            // Derived from the address alone, replacing a type the entry may have had: a missing
            // or empty "url" makes it "file".
            item["type"] = textAt(item, "url").isEmpty() ? "file" : "url";
            if (writeFiles) {
                const QString from = source.filePath(QStringLiteral("profiles/%1.yaml").arg(oldId));
                if (QFile::exists(from)) {
                    // Copied, not moved: the old file stays in place for a retry.
                    copyFile(from, target.filePath(QStringLiteral("profiles/%1.yaml").arg(id)));
                } else {
                    commonPrint.log(QStringLiteral("migration: profile %1 has no file to copy").arg(id));
                }
            }
            // Parsed last, since it needs the new id, type and script id set on item above.
            data.profiles.append(Profile::fromJson(item));
        }
    }

    // The current profile.
    std::optional<std::int64_t> current;
    if (const Json *oldCurrent = findKey(map, "currentProfileId"); oldCurrent != nullptr && !oldCurrent->is_null()) {
        // A current profile that was skipped or doesn't exist has not been met, so the selection
        // is cleared instead of keeping an old id.
        current = metId(idKey(*oldCurrent));
    }
    map["currentProfileId"] = current ? Json(*current) : Json();

    // Global rules come first, followed by the profiles' added rules in profile order.
    data.rules.append(addedRules);
    data.configMap = std::move(map);
    return data;
}

namespace {

// Owns what the worker thread needs, so nothing there refers to the caller's variables.
struct LegacyConversionInput {
    Json map;
    QString sourcePath;
    QString targetPath;
};

MigrationData runLegacyConversion(const LegacyConversionInput &input)
{
    return migrateLegacyConfig(input.map, input.sourcePath, input.targetPath);
}

QFuture<MigrationData> startLegacyConversion(Json map, QString homeDir)
{
    // Source and target are the same folder here: converted files appear beside the old ones,
    // under their new ids.
    LegacyConversionInput input{std::move(map), homeDir, homeDir};
    return QtConcurrent::run(&workerPool(), [input = std::move(input)] { return runLegacyConversion(input); });
}

} // namespace

QCoro::Task<MigrationData> oldToNowTask(Json map, QString homeDir)
{
    // The background work starts outside any lambda capturing the coroutine's parameters.
    QFuture<MigrationData> future = startLegacyConversion(std::move(map), std::move(homeDir));
    co_return co_await future;
}

QCoro::Task<MigrationData> oldToNowTask(Json map)
{
    const QString home = co_await AppPath::instance().homeDirPath();
    QCoro::Task<MigrationData> converting = oldToNowTask(std::move(map), home);
    co_return co_await std::move(converting);
}

// --- the upgrade steps ---

Config resetThemeColors(Config config)
{
    // A default-constructed ThemeProps supplies the values, so the reset follows the current
    // defaults; the other theme settings stay.
    const ThemeProps defaults;
    config.themeProps.primaryColor = defaults.primaryColor;
    config.themeProps.primaryColors = defaults.primaryColors;
    config.themeProps.colorStyle = defaults.colorStyle;
    return config;
}

Config keepGlassLook(Config config)
{
    // Only the standard mode is changed; a user who has another mode keeps it.
    if (config.themeProps.liquidGlass == LiquidGlassMode::standard) {
        config.themeProps.liquidGlass = LiquidGlassMode::ultra;
    }
    return config;
}

// --- the migration ---

Migration::Migration(MigrationStore &store, HomeDir homeDir)
    : store_(&store)
    , homeDir_(std::move(homeDir))
{
}

QCoro::Task<Config> Migration::run()
{
    std::optional<Json> stored = co_await store_->getConfigMap();
    // Noted before the map is handed on, because upgrade() must tell existing settings from a
    // first start.
    const bool hadStoredConfig = stored.has_value();
    QCoro::Task<Config> migrating = migrate(std::move(stored));
    Config config = co_await std::move(migrating);
    QCoro::Task<Config> upgrading = upgrade(std::move(config), hadStoredConfig);
    co_return co_await std::move(upgrading);
}

QCoro::Task<Config> Migration::migrate(std::optional<Json> stored)
{
    const std::int64_t version = co_await store_->getVersion();
    // Data of a newer version is refused before anything is converted or saved over it.
    if (version > currentVersion) {
        throw MigrationError(
            QStringLiteral("Local data version %1 is newer than %2.").arg(version).arg(currentVersion).toStdString());
    }
    if (version == currentVersion) {
        if (!stored) {
            co_return Config{};
        }
        if (!isV0(stored)) {
            co_return Config::fromJson(*stored);
        }
        // The version says current but the old marker is present. The strict parse decides: if it
        // succeeds the data is used as it is, otherwise it goes through the conversion.
        try {
            co_return Config::strictFromJson(*stored);
        } catch (const std::exception &) {
            // Converted again below, as if the data were still of version 0.
        }
    }

    std::optional<Json> clashConfig = co_await store_->getClashConfigMap();
    bool clearLegacyPatch = false;
    bool converted = false;
    MigrationData result;
    if (isV0(stored)) {
        Json copy = *stored;
        if (clashConfig) {
            // In the old layout the separately stored settings replace a "patchClashConfig" in the
            // map; in the last branch below, one already in the map wins.
            copy["patchClashConfig"] = *clashConfig;
            clearLegacyPatch = true;
        }
        const QString home = co_await homeDir_();
        QCoro::Task<MigrationData> converting = oldToNowTask(std::move(copy), home);
        result = co_await std::move(converting);
        converted = true;
    } else if (!clashConfig) {
        result.configMap = stored;
    } else {
        Json copy = stored && stored->is_object() ? *stored : Json::object();
        if (!copy.contains("patchClashConfig")) {
            copy["patchClashConfig"] = *clashConfig;
        }
        clearLegacyPatch = true;
        result.configMap = std::move(copy);
    }

    // Parsed before restore() runs, so a map that fails here stops the migration before rows reach
    // the store. With nothing stored, it is built from null.
    const Config config = Config::realFromJson(result.configMap ? *result.configMap : Json());

    QString idMapPath;
    std::optional<MigrationIdMap> ids;
    if (converted) {
        const QString home = co_await homeDir_();
        idMapPath = QDir(home).filePath(QString::fromLatin1(MigrationIdMap::fileName));
        // The conversion returns only its data, so the id map it saved is read back from disk to
        // learn whether an earlier run already restored the rows.
        ids = MigrationIdMap::load(idMapPath);
    }
    if (!ids || !ids->restored) {
        QCoro::Task<void> restoring = store_->restore(result);
        co_await std::move(restoring);
        if (ids) {
            // Set only after restore() has finished. If the run stops in between, the next one
            // restores again, with the same ids.
            ids->restored = true;
            ids->save(idMapPath);
        }
    }

    QCoro::Task<bool> saving = store_->saveConfig(config);
    const bool saved = co_await std::move(saving);
    // The order protects a retry: save the config, clear the old settings now contained in it,
    // record the version, and remove the id map last. Until the version is recorded, the next
    // start still needs that map.
    if (saved) {
        if (clearLegacyPatch) {
            co_await store_->clearClashConfig();
        }
        co_await store_->setVersion();
        if (!idMapPath.isEmpty()) {
            QFile::remove(idMapPath);
        }
    } else if (co_await store_->isAvailable()) {
        // A failed save is an error only while the preferences are available. Without them the
        // start goes on with the converted config in memory, and the version stays unrecorded, so
        // the migration is tried again.
        throw MigrationError("Failed to save migrated preferences");
    }
    co_return config;
}

QCoro::Task<Config> Migration::upgrade(Config config, bool hadStoredConfig)
{
    const std::int64_t applied = co_await store_->getUpgradeVersion();
    if (applied >= currentUpgradeVersion) {
        co_return config;
    }
    Config result = config;
    // Steps run in ascending order from the one after applied: with applied 1 the colours are left
    // alone and only the glass step runs. On a first start none runs, yet the version is recorded
    // below, so these steps don't change settings made later.
    if (hadStoredConfig) {
        if (applied < 1) {
            result = resetThemeColors(std::move(result));
        }
        if (applied < 2) {
            result = keepGlassLook(std::move(result));
        }
    }
    if (result != config) {
        QCoro::Task<bool> saving = store_->saveConfig(result);
        const bool saved = co_await std::move(saving);
        if (!saved) {
            // Returns the config without the steps and leaves the upgrade version alone, so the
            // next start tries them again.
            co_return config;
        }
    }
    co_await store_->setUpgradeVersion();
    co_return result;
}

} // namespace tovrin
