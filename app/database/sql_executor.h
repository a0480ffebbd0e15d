#pragma once

#include "database/sql_connection.h"

#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>

namespace tovrin {

/// @brief Where statements run: the database itself, or one open
/// transaction's handle. Data-access operations take the executor they run
/// on, so several of them can share one transaction.
class SqlExecutor {
public:
    explicit SqlExecutor(SqlConnection &connection, std::shared_ptr<TransactionState> tx = {})
        : connection_(&connection)
        , tx_(std::move(tx))
    {
    }
    virtual ~SqlExecutor() = default;

    /// One query; every value is bound, never spliced into the text.
    QCoro::Task<ResultSet> select(QString sql, SqlArgs args)
    {
        return connection_->call<ResultSet>(tx_.get(),
            [sql = std::move(sql), args = std::move(args)](JobContext &ctx) { return ctx.select(sql, args); });
    }

    /// One write; `updates` name the tables it changes (with no kind for a raw statement).
    QCoro::Task<WriteResult> execute(QString sql, SqlArgs args, QList<TableUpdate> updates)
    {
        return connection_->call<WriteResult>(
            tx_.get(), [sql = std::move(sql), args = std::move(args), updates = std::move(updates)](JobContext &ctx) {
                WriteResult result = ctx.execute(sql, args);
                ctx.record(updates);
                return result;
            });
    }

    /// The statements in one transaction: all of them or none.
    QCoro::Task<void> batch(Batch batch) { return connection_->runBatch(tx_.get(), std::move(batch)); }

    /// Any work on the connection's thread, in issue order (pragmas, schema work).
    template <class T> QCoro::Task<T> run(std::function<T(JobContext &)> work)
    {
        return connection_->call<T>(tx_.get(), std::move(work));
    }

    /// Runs `body` in a transaction that holds the connection until it ends:
    /// committed when the body succeeds, rolled back when anything fails.
    /// Inside a transaction, the body joins the one already open.
    template <class T> QCoro::Task<T> transaction(std::function<QCoro::Task<T>(SqlExecutor &)> body)
    {
        return transactionOwned<T>(new std::function<QCoro::Task<T>(SqlExecutor &)>(std::move(body)));
    }

    [[nodiscard]] bool inTransaction() const { return tx_ != nullptr; }
    [[nodiscard]] SqlConnection &connection() const { return *connection_; }

private:
    // Takes a plain pointer and owns it from its first statement: g++ 12 can
    // destroy a by-value coroutine parameter made from a temporary twice.
    template <class T> QCoro::Task<T> transactionOwned(std::function<QCoro::Task<T>(SqlExecutor &)> *raw);

    SqlConnection *connection_;
    std::shared_ptr<TransactionState> tx_;
};

template <class T> QCoro::Task<T> SqlExecutor::transactionOwned(std::function<QCoro::Task<T>(SqlExecutor &)> *raw)
{
    const std::unique_ptr<std::function<QCoro::Task<T>(SqlExecutor &)>> owned(raw);
    auto &body = *owned;
    using Held = std::conditional_t<std::is_void_v<T>, bool, T>;
    if (tx_) {
        if constexpr (std::is_void_v<T>) {
            co_await body(*this);
            co_return;
        } else {
            T value = co_await body(*this);
            co_return value;
        }
    }
    std::shared_ptr<TransactionState> tx = co_await connection_->begin();
    SqlExecutor inner(*connection_, tx);
    std::optional<Held> value;
    std::exception_ptr error;
    try {
        if constexpr (std::is_void_v<T>) {
            co_await body(inner);
            value.emplace(true);
        } else {
            value.emplace(co_await body(inner));
        }
    } catch (...) {
        error = std::current_exception();
    }
    if (error) {
        try {
            co_await connection_->rollback(tx);
        } catch (...) {
            // The body's error is the one the caller needs; the connection
            // is released either way.
        }
        std::rethrow_exception(error);
    }
    co_await connection_->commit(tx);
    if constexpr (!std::is_void_v<T>) {
        T result = std::move(*value);
        co_return result;
    }
}

} // namespace tovrin
