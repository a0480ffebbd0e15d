#pragma once

// The data-access objects: every query and write of the profile database.
// Each operation takes the executor it runs on (the database, or an open
// transaction's handle), so several can share one transaction.

#include "database/conversions.h"
#include "database/database.h"
#include "database/table_ops.h"
#include "models/migration_data.h"

#include <QCoroTask>

#include <functional>
#include <memory>

namespace tovrin {

/// @brief Ends a watched query when it goes.
class QuerySubscription {
public:
    QuerySubscription() = default;
    explicit QuerySubscription(SqlConnection::WatchHandle handle)
        : handle_(std::move(handle))
    {
    }
    ~QuerySubscription() { cancel(); }
    QuerySubscription(QuerySubscription &&) noexcept = default;
    QuerySubscription &operator=(QuerySubscription &&other) noexcept
    {
        cancel();
        handle_ = std::move(other.handle_);
        return *this;
    }
    void cancel()
    {
        SqlConnection::unwatch(handle_);
        handle_.reset();
    }

private:
    SqlConnection::WatchHandle handle_;
};

/// @brief A query not yet run: once (`get`) or watched (`watch`: the current
/// result, then a new one after every commit that changes a table it reads).
template <class T> class Query {
public:
    using Mapper = std::function<QList<T>(const ResultSet &)>;

    Query(Database &db, QString sql, SqlArgs args, QStringList tables, Mapper map)
        : db_(&db)
        , sql_(std::move(sql))
        , args_(std::move(args))
        , tables_(std::move(tables))
        , map_(std::move(map))
    {
    }

    /// Runs once on the executor.
    QCoro::Task<QList<T>> get(SqlExecutor &executor) const { return mapped(executor.select(sql_, args_), map_); }
    QCoro::Task<QList<T>> get() const { return get(*db_); }

    /// Results and errors arrive on the main thread; a row that fails a
    /// plain query's mapping fails that result.
    [[nodiscard]] QuerySubscription watch(
        std::function<void(QList<T>)> onData, std::function<void(std::exception_ptr)> onError) const
    {
        Mapper map = map_;
        return QuerySubscription(db_->watch(
            sql_, args_, tables_,
            [map, onData, onError](ResultSet rs) {
                QList<T> list;
                try {
                    list = map(rs);
                } catch (...) {
                    if (onError) {
                        onError(std::current_exception());
                    }
                    return;
                }
                onData(std::move(list));
            },
            onError));
    }

private:
    static QCoro::Task<QList<T>> mapped(QCoro::Task<ResultSet> rows, Mapper map)
    {
        const ResultSet rs = co_await std::move(rows);
        QList<T> list = map(rs);
        co_return list;
    }

    Database *db_;
    QString sql_;
    SqlArgs args_;
    QStringList tables_;
    Mapper map_;
};

namespace TableInfoExt {

void logSkippedRow(const QString &table, const std::exception &error);

/// One row through the table's reader and the conversion; nothing when
/// either fails (logged).
template <class Raw, class T> std::optional<T> readRow(const Row &row, const std::function<T(const Raw &)> &convert)
{
    try {
        return convert(Raw::map(row));
    } catch (const std::exception &error) {
        logSkippedRow(QString::fromLatin1(Raw::table().name), error);
        return std::nullopt;
    }
}

/// Maps every row; an undecodable row yields nothing and logs
/// "Skipped unreadable <table> row: <short error>".
template <class Raw, class T> std::function<QList<T>(const ResultSet &)> readable(std::function<T(const Raw &)> convert)
{
    return [convert](const ResultSet &rs) {
        QList<T> out;
        out.reserve(rs.rowCount());
        for (int r = 0; r < rs.rowCount(); ++r) {
            if (auto value = readRow<Raw, T>(Row(rs, r), convert)) {
                out.append(std::move(*value));
            }
        }
        return out;
    };
}

/// Maps every row; the first that fails fails the whole result.
template <class Raw, class T> std::function<QList<T>(const ResultSet &)> plain(std::function<T(const Raw &)> convert)
{
    return [convert](const ResultSet &rs) {
        QList<T> out;
        out.reserve(rs.rowCount());
        for (int r = 0; r < rs.rowCount(); ++r) {
            out.append(convert(Raw::map(Row(rs, r))));
        }
        return out;
    };
}

} // namespace TableInfoExt

/// "ORDER BY" of an integer order: ascending, NULL last, then by id.
inline constexpr const char *integerOrder = "ORDER BY \"order\" IS NULL, \"order\", \"id\"";
/// "ORDER BY" of a fractional key: ascending, NULL last.
inline constexpr const char *keyOrder = "ORDER BY \"order\" IS NULL, \"order\"";

class ProfilesDao {
public:
    explicit ProfilesDao(Database &db)
        : db_(&db)
    {
    }
    /// Every profile in order. Rows whose column still holds a key (an older
    /// version's) come back with it and are written back behind the read.
    QCoro::Task<QList<Profile>> query(SqlExecutor &executor) const;
    QCoro::Task<QList<Profile>> query() const { return query(*db_); }
    /// The same, watched.
    [[nodiscard]] QuerySubscription watchQuery(
        std::function<void(QList<Profile>)> onData, std::function<void(std::exception_ptr)> onError) const;
    QCoro::Task<std::optional<Profile>> get(std::int64_t id) const;
    /// The ids of the custom profiles (plain query).
    [[nodiscard]] Query<std::int64_t> customIds() const;
    /// Adds an insert-or-update of each profile (their keys go to the store first).
    QCoro::Task<void> putAllWithBatch(Batch *batch, QList<Profile> profiles) const;
    QCoro::Task<std::int64_t> put(SqlExecutor &executor, Profile profile) const;

private:
    QCoro::Task<QList<Profile>> resolve(ResultSet rs) const;
    Database *db_;
};

class ScriptsDao {
public:
    explicit ScriptsDao(Database &db)
        : db_(&db)
    {
    }
    [[nodiscard]] Query<Script> query() const;
    [[nodiscard]] Query<Script> get(std::int64_t id) const;
    void putAllWithBatch(Batch &batch, const QList<Script> &scripts) const;

private:
    Database *db_;
};

class RulesDao {
public:
    explicit RulesDao(Database &db)
        : db_(&db)
    {
    }
    [[nodiscard]] Query<Rule> queryGlobalRules() const;
    [[nodiscard]] Query<Rule> queryProfileRules(std::int64_t profileId) const;
    /// The profile's own rules, then the global ones not disabled there.
    [[nodiscard]] Query<Rule> queryAddedRules(std::int64_t profileId) const;
    /// Renames a rule provider in the given profiles' rules (never in
    /// global ones); the number of rows changed.
    QCoro::Task<std::int64_t> renameRuleProvider(
        SqlExecutor &executor, QList<std::int64_t> profileIds, QString newName, QString oldName) const;
    QCoro::Task<std::int64_t> putRule(SqlExecutor &executor, const Rule &rule) const;
    QCoro::Task<std::int64_t> order(SqlExecutor &executor, QString key, std::int64_t ruleId) const;
    /// One batch of chunked deletes: all or nothing.
    QCoro::Task<void> delRules(SqlExecutor &executor, const QList<std::int64_t> &ids) const;
    /// Fresh order keys in list order, then the disabled pairs.
    void putAllWithBatch(Batch &batch, const QList<Rule> &rules, const QList<DisabledRule> &disabled) const;

private:
    Database *db_;
};

class ProxyGroupsDao {
public:
    explicit ProxyGroupsDao(Database &db)
        : db_(&db)
    {
    }
    [[nodiscard]] Query<ProxyGroup> query(std::int64_t profileId) const;
    /// Replaces a provider name in the `use` lists (and "use-position") of
    /// the given profiles' groups.
    QCoro::Task<void> renameUse(
        SqlExecutor &executor, QList<std::int64_t> profileIds, QString newName, QString oldName) const;
    void putAllWithBatch(Batch &batch, const QList<ProxyGroup> &groups) const;

private:
    Database *db_;
};

class ClashProvidersDao {
public:
    explicit ClashProvidersDao(Database &db)
        : db_(&db)
    {
    }
    [[nodiscard]] Query<ClashProvider> query() const;
    void putAllWithBatch(Batch &batch, const QList<ClashProvider> &providers) const;

private:
    Database *db_;
};

class CustomProxiesDao {
public:
    explicit CustomProxiesDao(Database &db)
        : db_(&db)
    {
    }
    [[nodiscard]] Query<CustomProxy> query() const;
    void putAllWithBatch(Batch &batch, const QList<CustomProxy> &proxies) const;

private:
    Database *db_;
};

class ProxyDialersDao {
public:
    explicit ProxyDialersDao(Database &db)
        : db_(&db)
    {
    }
    [[nodiscard]] Query<ProxyDialer> query(std::int64_t profileId) const;
    void putAllWithBatch(Batch &batch, const QList<ProxyDialer> &dialers) const;

private:
    Database *db_;
};

class IconSetsDao {
public:
    explicit IconSetsDao(Database &db)
        : db_(&db)
    {
    }
    [[nodiscard]] Query<IconSet> query() const;

private:
    Database *db_;
};

/// The lists an older release kept, imported in one transaction.
struct RestoreData {
    QList<Profile> profiles;
    QList<Script> scripts;
    QList<Rule> rules;
    QList<DisabledRule> disabledRules;
    QList<ProxyGroup> proxyGroups;
    QList<ClashProvider> clashProviders;
    QList<CustomProxy> customProxies;
    QList<ProxyDialer> proxyDialers;
};

/// `Database.restore`: nothing when every list is empty; otherwise one
/// transaction with deferred reference checks, one batch, then the orphans
/// purged. Any failure rolls it all back.
QCoro::Task<void> restore(Database &db, RestoreData data);

/// The migration store's restore: every list of a conversion of older data,
/// through restore(). Storing the same data again changes nothing.
QCoro::Task<void> restoreMigrationData(Database &db, MigrationData data);

/// `Database.deleteProfile`: one DELETE (the cascades do the rest), then the
/// profile's age key entry goes; a store failure is logged and the call
/// still completes.
QCoro::Task<std::int64_t> deleteProfile(Database &db, std::int64_t id);

} // namespace tovrin
