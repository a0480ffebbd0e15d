#pragma once

#include "base/json.h"
#include "models/config.h"
#include "models/migration_data.h"

#include <QCoroTask>
#include <QHash>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>

namespace tovrin {

class Preferences;

/// @brief A state that stops the start: stored data of a newer release, or a
/// migrated document that could not be saved.
class MigrationError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// @brief Where the migration reads and writes: the preference store and the
/// profile database.
class MigrationStore {
public:
    virtual ~MigrationStore() = default;

    /// The stored settings document, or none when missing or unreadable.
    [[nodiscard]] virtual QCoro::Task<std::optional<Json>> getConfigMap() = 0;
    /// The data version, 0 when none; setVersion() records the current one.
    [[nodiscard]] virtual QCoro::Task<std::int64_t> getVersion() = 0;
    virtual QCoro::Task<void> setVersion() = 0;
    /// The last upgrade step applied, 0 when none; setUpgradeVersion() records the current one.
    [[nodiscard]] virtual QCoro::Task<std::int64_t> getUpgradeVersion() = 0;
    virtual QCoro::Task<void> setUpgradeVersion() = 0;
    /// The app-wide patch under the legacy key "clash_config", or none.
    [[nodiscard]] virtual QCoro::Task<std::optional<Json>> getClashConfigMap() = 0;
    virtual QCoro::Task<void> clearClashConfig() = 0;
    /// Whether the document was stored.
    [[nodiscard]] virtual QCoro::Task<bool> saveConfig(Config config) = 0;
    /// Whether the preference store could be opened.
    [[nodiscard]] virtual QCoro::Task<bool> isAvailable() = 0;
    /// Hands the converted rows to the database; fails with its error.
    virtual QCoro::Task<void> restore(MigrationData data) = 0;
};

/// @brief The store the application uses: the preference store, and the
/// database restore handed in by the start-up code.
class AppMigrationStore final : public MigrationStore {
public:
    using Restorer = std::function<QCoro::Task<void>(MigrationData)>;

    AppMigrationStore(Preferences &preferences, Restorer restorer);

    QCoro::Task<std::optional<Json>> getConfigMap() override;
    QCoro::Task<std::int64_t> getVersion() override;
    QCoro::Task<void> setVersion() override;
    QCoro::Task<std::int64_t> getUpgradeVersion() override;
    QCoro::Task<void> setUpgradeVersion() override;
    QCoro::Task<std::optional<Json>> getClashConfigMap() override;
    QCoro::Task<void> clearClashConfig() override;
    QCoro::Task<bool> saveConfig(Config config) override;
    QCoro::Task<bool> isAvailable() override;
    QCoro::Task<void> restore(MigrationData data) override;

private:
    Preferences *preferences_;
    Restorer restorer_;
};

/// @brief The ids one conversion of the oldest settings gave out (old text id
/// to new id), kept in an owner-only file of the home directory so that a
/// retry after a failed start gives every item the id it got the first time.
struct MigrationIdMap {
    /// The file's name in the home directory.
    static constexpr const char *fileName = "migration_ids.json";

    QList<QString> oldIds; ///< In the order they were met.
    QHash<QString, std::int64_t> ids;
    /// The converted rows reached the database; a retry writes no file and restores nothing.
    bool restored = false;

    [[nodiscard]] std::optional<std::int64_t> find(const QString &oldId) const;
    /// The id the old id already has, or a fresh one from the generator.
    std::int64_t give(const QString &oldId);

    /// The map in the file, or an empty one when there is no file. A damaged
    /// file throws: ids lost from it would duplicate rows.
    [[nodiscard]] static MigrationIdMap load(const QString &path);
    /// Replaces the file atomically, owner-only; throws FileSystemError.
    void save(const QString &path) const;
};

/// True when the map is the settings document of the oldest release (it holds
/// a non-null "proxiesStyle").
[[nodiscard]] bool isV0(const std::optional<Json> &map);

/// Converts the oldest release's settings document: changes the map in place
/// and returns it as the result's configMap with the rows it held. Reads the
/// old profile files under sourcePath, writes the scripts and profile files
/// under targetPath, and keeps its id map in targetPath. Runs synchronously
/// (in a background task); throws on the first error.
[[nodiscard]] MigrationData migrateLegacyConfig(Json map, const QString &sourcePath, const QString &targetPath);

/// Runs migrateLegacyConfig() of a copy of the map, with the home directory
/// as source and target, in a one-shot background task.
[[nodiscard]] QCoro::Task<MigrationData> oldToNowTask(Json map, QString homeDir);
/// The same with the home directory of AppPath.
[[nodiscard]] QCoro::Task<MigrationData> oldToNowTask(Json map);

/// Upgrade step 1: the primary colour, its list and the colour style go back to their defaults.
[[nodiscard]] Config resetThemeColors(Config config);
/// Upgrade step 2: the standard glass look becomes ultra.
[[nodiscard]] Config keepGlassLook(Config config);

/// @brief Brings stored data of older releases up to date at start.
class Migration {
public:
    static constexpr std::int64_t currentVersion = 1;
    static constexpr std::int64_t currentUpgradeVersion = 2;

    using HomeDir = std::function<QCoro::Task<QString>()>;

    /// The home directory holds the old profile files and the id map.
    Migration(MigrationStore &store, HomeDir homeDir);

    /// The settings document to start with.
    QCoro::Task<Config> run();
    /// The data migration of the stored map.
    QCoro::Task<Config> migrate(std::optional<Json> stored);
    /// The upgrade steps not yet applied.
    QCoro::Task<Config> upgrade(Config config, bool hadStoredConfig);

private:
    MigrationStore *store_;
    HomeDir homeDir_;
};

} // namespace tovrin
