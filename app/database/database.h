#pragma once

#include "common/settings/app_data.h"
#include "database/age_keys.h"
#include "database/sql_executor.h"
#include "database/tables.h"

#include <QCoroTask>

#include <memory>

namespace SQLite {
class Database;
}

namespace tovrin {

class ProfilesDao;
class ScriptsDao;
class RulesDao;
class ProxyGroupsDao;
class IconSetsDao;
class ClashProvidersDao;
class CustomProxiesDao;
class ProxyDialersDao;

namespace database_detail {
/// Holds the connection so that it exists before the executor base uses it.
struct ConnectionHolder {
    std::unique_ptr<SqlConnection> ownedConnection;
};
} // namespace database_detail

/// @brief The application's profile database: the ten tables of one SQLite
/// file, opened on the first statement and brought to `schemaVersion` then.
///
/// Making one opens nothing. Statements, batches and transactions run on the
/// connection's thread in issue order (see SqlConnection); watchers re-run
/// after every commit that changes a table they read.
class Database final : private database_detail::ConnectionHolder, public SqlExecutor, public ClosableDatabase {
public:
    static constexpr int schemaVersion = 20;

    /// Uses the file `AppPath.databasePath` names and the platform credential store.
    Database();
    /// `secrets` holds the profiles' age keys; the platform store when none is given.
    explicit Database(SqlConnection::PathResolver path, std::shared_ptr<SecretStore> secrets = {});
    ~Database() override;

    // The table handles.
    const TableDef &profiles = profilesTable;
    const TableDef &scripts = scriptsTable;
    const TableDef &rules = rulesTable;
    const TableDef &disabledRules = disabledRulesTable;
    const TableDef &proxyGroups = proxyGroupsTable;
    const TableDef &iconRecords = iconRecordsTable;
    const TableDef &iconSets = iconSetsTable;
    const TableDef &clashProviders = clashProvidersTable;
    const TableDef &customProxies = customProxiesTable;
    const TableDef &proxyDialers = proxyDialersTable;
    // The index handles.
    [[nodiscard]] static const IndexDef &idxRuleTarget();
    [[nodiscard]] static const IndexDef &idxRulesProfileOrder();
    [[nodiscard]] static const IndexDef &idxProxyGroupsProfileOrder();
    [[nodiscard]] static const IndexDef &lastAccessedUrl();

    /// The ten tables, then the four indexes, in schema order.
    [[nodiscard]] static QList<SchemaEntity> allSchemaEntities();

    /// Creates a new file's schema, or upgrades an older one, then switches
    /// foreign keys on. Runs on the connection's thread when the file opens.
    static void prepareSchema(SQLite::Database &db);

    /// Watches a query (see SqlConnection::watch).
    [[nodiscard]] SqlConnection::WatchHandle watch(QString sql, SqlArgs args, QStringList tables,
        std::function<void(ResultSet)> onResult, std::function<void(std::exception_ptr)> onError)
    {
        return ownedConnection->watch(
            std::move(sql), std::move(args), std::move(tables), std::move(onResult), std::move(onError));
    }

    /// Runs what is queued, then closes the file; later statements fail.
    QCoro::Task<void> close() override { return ownedConnection->close(); }
    QCoro::Task<void> removeProfileSecrets(QList<std::int64_t> alsoProfileIds) override;

    // The data-access objects (database/daos.h). They keep no state besides
    // the database, so each call hands out a fresh one bound to it.
    [[nodiscard]] ProfilesDao profilesDao();
    [[nodiscard]] ScriptsDao scriptsDao();
    [[nodiscard]] RulesDao rulesDao();
    [[nodiscard]] ProxyGroupsDao proxyGroupsDao();
    [[nodiscard]] IconSetsDao iconSetsDao();
    [[nodiscard]] ClashProvidersDao clashProvidersDao();
    [[nodiscard]] CustomProxiesDao customProxiesDao();
    [[nodiscard]] ProxyDialersDao proxyDialersDao();

    /// The profiles' age secret keys in the credential store.
    [[nodiscard]] AgeKeyStore &ageKeys() { return ageKeys_; }

    Database(const Database &) = delete;
    Database &operator=(const Database &) = delete;

private:
    AgeKeyStore ageKeys_;
};

/// The process-wide database (`_database`), made on first use; the file is
/// opened only by the first statement.
[[nodiscard]] Database &database();

} // namespace tovrin
