#pragma once

#include "database/schema.h"
#include "database/sql_value.h"

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <condition_variable>
#include <coroutine>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace SQLite {
class Database;
}

namespace tovrin {

/// One statement of a batch: its SQL, its bound values, and the changes it
/// makes for the watchers.
struct BatchStatement {
    QString sql;
    SqlArgs args;
    QList<TableUpdate> updates;
};

/// @brief Statements collected to run together in one transaction.
class Batch {
public:
    void add(QString sql, SqlArgs args, QList<TableUpdate> updates)
    {
        statements_.push_back({std::move(sql), std::move(args), std::move(updates)});
    }
    [[nodiscard]] const std::vector<BatchStatement> &statements() const { return statements_; }
    [[nodiscard]] bool isEmpty() const { return statements_.empty(); }

private:
    std::vector<BatchStatement> statements_;
};

/// What a write did: rows changed and the last inserted row id.
struct WriteResult {
    std::int64_t changes = 0;
    std::int64_t lastInsertRowid = 0;
};

struct TransactionState;

/// @brief What a job running on the connection's thread may use.
class JobContext {
public:
    /// The open connection; opens the file on first use, and throws when
    /// that fails or the database is closed.
    SQLite::Database &db();
    /// Runs one statement through the prepared-statement cache.
    WriteResult execute(const QString &sql, const SqlArgs &args);
    ResultSet select(const QString &sql, const SqlArgs &args);
    /// Records changes; they are published after the commit that makes them visible.
    /// Each change once: a batch of 10,000 inserts records one.
    void record(const QList<TableUpdate> &updates)
    {
        for (const TableUpdate &update : updates) {
            if (!updates_.contains(update)) {
                updates_.append(update);
            }
        }
    }
    [[nodiscard]] bool inTransaction() const { return tx_ != nullptr; }

private:
    friend class SqlConnection;
    JobContext(void *worker, TransactionState *tx)
        : worker_(worker)
        , tx_(tx)
    {
    }
    void *worker_;
    TransactionState *tx_;
    QList<TableUpdate> updates_;
};

namespace sql_detail {

/// What the connection knows of a call whatever its result type: enough to
/// fail it when the connection goes first.
struct CallStateBase {
    std::exception_ptr error;
    std::coroutine_handle<> waiter;
    /// The job ran: its value or error is set (on the connection's thread).
    bool answered = false;
    /// The waiter was told (on the main thread).
    bool done = false;
};

/// The hand-over of one job's outcome from the connection's thread to the
/// waiting coroutine on the main thread.
template <class T> struct CallState : CallStateBase {
    /// Keeps the state alive until awaitCall takes it over.
    std::shared_ptr<CallState> self;
    std::optional<std::conditional_t<std::is_void_v<T>, bool, T>> value;
};

// Holds a plain pointer: g++ 12 may destroy an awaiter temporary twice, so it
// must own nothing; the coroutine's local keeps the state alive.
template <class T> struct CallAwaiter {
    CallState<T> *state;
    bool await_ready() const noexcept { return state->done; }
    void await_suspend(std::coroutine_handle<> handle) noexcept { state->waiter = handle; }
    void await_resume() const noexcept { }
};

// Takes a plain pointer: g++ 12 can destroy a by-value shared_ptr parameter of
// a coroutine twice. The coroutine starts at once and takes ownership first thing.
template <class T> QCoro::Task<T> awaitCallOwned(CallState<T> *raw)
{
    std::shared_ptr<CallState<T>> state = std::move(raw->self);
    co_await CallAwaiter<T>{state.get()};
    if (state->error) {
        std::rethrow_exception(state->error);
    }
    if constexpr (!std::is_void_v<T>) {
        T value = std::move(*state->value);
        co_return value;
    }
}

template <class T> QCoro::Task<T> awaitCall(const std::shared_ptr<CallState<T>> &state)
{
    state->self = state;
    return awaitCallOwned<T>(state.get());
}

} // namespace sql_detail

/// @brief The one SQLite connection, owned by a worker thread.
///
/// Jobs run one at a time in the order they were issued. Each job's result
/// (or error) comes back on the thread that made the connection, where the
/// awaiting coroutine resumes. A transaction holds the connection until it
/// ends: while it is open the worker runs only the transaction's own jobs,
/// and everything issued from outside waits behind it.
///
/// The file is opened by the first job: `prepare` then brings the schema to
/// its version. A failed open fails that job; the next one tries again.
class SqlConnection {
public:
    using PathResolver = std::function<QCoro::Task<QString>()>;
    using Prepare = std::function<void(SQLite::Database &)>;
    using Job = std::function<void(JobContext &)>;

    SqlConnection(PathResolver path, Prepare prepare);
    ~SqlConnection();
    SqlConnection(const SqlConnection &) = delete;
    SqlConnection &operator=(const SqlConnection &) = delete;

    /// Runs `work` on the connection's thread, inside `tx` when given. The
    /// changes it records are published after its commit.
    template <class T> QCoro::Task<T> call(TransactionState *tx, std::function<T(JobContext &)> work)
    {
        auto state = std::make_shared<sql_detail::CallState<T>>();
        if (!tx && closeRequested_) {
            state->error = std::make_exception_ptr(ClosedDatabaseError());
            state->done = true;
            return sql_detail::awaitCall<T>(state);
        }
        track(state);
        enqueue(tx, [this, state, work = std::move(work)](JobContext &ctx) {
            try {
                if constexpr (std::is_void_v<T>) {
                    work(ctx);
                    state->value.emplace(true);
                } else {
                    state->value.emplace(work(ctx));
                }
            } catch (...) {
                state->error = std::current_exception();
            }
            state->answered = true;
            settle(ctx, !state->error);
            deliver([state] {
                state->done = true;
                if (state->waiter) {
                    state->waiter.resume();
                }
            });
        });
        return sql_detail::awaitCall<T>(state);
    }

    /// Opens a transaction; resumes once it holds the connection.
    QCoro::Task<std::shared_ptr<TransactionState>> begin();
    /// Commits, then publishes the transaction's changes; a failed commit rolls back.
    QCoro::Task<void> commit(std::shared_ptr<TransactionState> tx);
    /// Rolls back; publishes nothing.
    QCoro::Task<void> rollback(std::shared_ptr<TransactionState> tx);

    /// Runs the statements in one transaction (a savepoint inside `tx`).
    QCoro::Task<void> runBatch(TransactionState *tx, Batch batch);

    /// Runs the jobs already issued, then closes the file. Later jobs fail
    /// with ClosedDatabaseError.
    QCoro::Task<void> close();
    [[nodiscard]] bool isClosed() const { return closeRequested_; }

    /// A watcher of a query: it runs again after every commit that changed a
    /// table it reads. Its callbacks run on the main thread.
    struct Watch;
    using WatchHandle = std::shared_ptr<Watch>;
    [[nodiscard]] WatchHandle watch(QString sql, SqlArgs args, QStringList tables,
        std::function<void(ResultSet)> onResult, std::function<void(std::exception_ptr)> onError);
    /// Stops a watcher; a result already on its way is not delivered.
    static void unwatch(const WatchHandle &handle);

    /// Publishes changes as a commit would (main thread).
    void publish(const QList<TableUpdate> &updates);

    /// Posts a function to run on the connection's owner thread.
    void deliver(std::function<void()> fn);

private:
    struct Worker;
    friend class JobContext;
    /// Hands the job's changes on: published now outside a transaction, kept
    /// for the commit inside one; dropped when the job failed.
    void settle(JobContext &ctx, bool succeeded);
    void enqueue(TransactionState *tx, Job job);
    /// Keeps sight of a call until it is answered (see abandonCalls).
    void track(const std::shared_ptr<sql_detail::CallStateBase> &state);
    /// Fails every call still unanswered when the connection goes.
    void abandonCalls();
    void requestPath();
    void rerun(const WatchHandle &watch);

    QObject context_;
    PathResolver pathResolver_;
    std::unique_ptr<Worker> worker_;
    bool closeRequested_ = false;
    bool resolving_ = false;
    /// False once the connection has gone, for the path's late answer.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    std::vector<std::weak_ptr<Watch>> watches_;
    std::vector<std::weak_ptr<sql_detail::CallStateBase>> calls_;
    std::size_t callsPruneAt_ = 64;
};

struct SqlConnection::Watch {
    QString sql;
    SqlArgs args;
    QStringList tables;
    std::function<void(ResultSet)> onResult;
    std::function<void(std::exception_ptr)> onError;
    /// Set while a re-run waits in the queue; cleared when it starts.
    std::shared_ptr<std::atomic<bool>> queued = std::make_shared<std::atomic<bool>>(false);
    bool active = true;
};

} // namespace tovrin
