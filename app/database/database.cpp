/*
 * Brings the profile database file to the current schema when it opens and provides the shared
 * instance. The constructor hands prepareSchema to the connection, where user_version decides
 * between creating the tables, upgrading them and leaving them alone. Apart from that,
 * removeProfileSecrets wipes the key entries of ids gathered from the caller and the profiles
 * table.
 */
#include "database/database.h"

#include "base/common_print.h"
#include "common/files/app_path.h"
#include "common/settings/preferences.h"
#include "database/schema_migration.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include <algorithm>
#include <variant>

namespace tovrin {

namespace {

// SQLite reports 0 for a file that never had a version set, which prepareSchema takes as the sign
// to create the schema.
int userVersion(SQLite::Database &db)
{
    SQLite::Statement query(db, "PRAGMA user_version");
    query.executeStep();
    return query.getColumn(0).getInt();
}

void createSchema(SQLite::Database &db)
{
    db.exec("BEGIN");
    try {
        for (const SchemaEntity &entity : Database::allSchemaEntities()) {
            db.exec(entity.createSql().toStdString());
        }
        // Set inside the transaction, so a failed creation leaves 0 behind and the next open
        // creates again instead of meeting half a schema.
        db.exec("PRAGMA user_version = " + std::to_string(Database::schemaVersion));
        db.exec("COMMIT");
    } catch (...) {
        db.exec("ROLLBACK");
        throw;
    }
}

} // namespace

Database::Database()
    : Database([]() -> QCoro::Task<QString> { return appPath().databasePath(); })
{
}

Database::Database(SqlConnection::PathResolver path, std::shared_ptr<SecretStore> secrets)
    : ConnectionHolder{std::make_unique<SqlConnection>(std::move(path), &Database::prepareSchema)}
    , SqlExecutor(*ownedConnection)
    , ageKeys_(
          secrets ? std::move(secrets) : std::make_shared<QtKeychainSecretStore>(Preferences::keychainServiceName()))
{
}

Database::~Database() = default;

QCoro::Task<void> Database::removeProfileSecrets(QList<std::int64_t> alsoProfileIds)
{
    QList<std::int64_t> ids = std::move(alsoProfileIds);
    try {
        const ResultSet rows = co_await select(QStringLiteral("SELECT \"id\" FROM \"profiles\""), {});
        for (int row = 0; row < rows.rowCount(); ++row) {
            if (const auto *id = std::get_if<std::int64_t>(&rows.at(row, 0))) {
                ids.append(*id);
            }
        }
    } catch (const std::exception &error) {
        // A damaged file is the usual reason to wipe: the ids known from
        // elsewhere are all there is then.
        commonPrint.log(QStringLiteral("read profile ids failed: ") + compactError(error));
    }
    // std::unique drops only neighbouring duplicates, hence the sort: 7, 3, 7 becomes 3, 7, 7 and
    // then 3, 7, so each entry is wiped once.
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    for (const std::int64_t id : ids) {
        co_await ageKeys_.wipeEntry(id);
    }
}

const IndexDef &Database::idxRuleTarget()
{
    // Position in allIndexes() is the only link to the name, here and in the three accessors
    // below; reordering that list changes what they return.
    return *allIndexes()[0];
}

const IndexDef &Database::idxRulesProfileOrder()
{
    return *allIndexes()[1];
}

const IndexDef &Database::idxProxyGroupsProfileOrder()
{
    return *allIndexes()[2];
}

const IndexDef &Database::lastAccessedUrl()
{
    return *allIndexes()[3];
}

QList<SchemaEntity> Database::allSchemaEntities()
{
    QList<SchemaEntity> out;
    for (const TableDef *table : allTables()) {
        out.append(SchemaEntity{table, nullptr});
    }
    for (const IndexDef *index : allIndexes()) {
        out.append(SchemaEntity{nullptr, index});
    }
    return out;
}

// The foreign_keys setting belongs to the connection, not the file, and SQLite ignores it inside a
// transaction, so it is set on every open, after createSchema has committed.
void Database::prepareSchema(SQLite::Database &db)
{
    const int version = userVersion(db);
    if (version == 0) {
        createSchema(db);
    } else if (version < schemaVersion) {
        upgradeSchema(db, version);
    }
    // A newer file keeps its version: lowering it would make the newer
    // release run its own upgrade steps again over data it already upgraded.
    db.exec("PRAGMA foreign_keys = ON");
}

Database &database()
{
    static Database instance;
    return instance;
}

} // namespace tovrin
