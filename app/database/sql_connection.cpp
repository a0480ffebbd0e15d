/*
 * Runs SQLite work on one worker thread and carries each outcome back to the thread that owns the
 * connection. A job enters the general queue or an open transaction's own queue, the worker's loop
 * picks it, and its answer returns as a queued call through context_. The general queue stands
 * still until the owner thread has resolved the file's path, since the first job that needs the
 * database opens it. Changes recorded by successful jobs end up in publish, which queues the
 * affected watchers' queries as new jobs. The worker's mutex guards what both threads touch; the
 * open database and its prepared statements stay with the worker thread until it is joined.
 */
#include "database/sql_connection.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Exception.h>
#include <sqlite3.h>

#include <QCoreApplication>
#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>

namespace tovrin {

struct TransactionState {
    std::deque<SqlConnection::Job> queue;
    // Filled by settle, published by commit, cleared by rollback. All three do so on the worker
    // thread, so this list needs no lock, unlike the queue above.
    QList<TableUpdate> updates;
};

namespace {

// Moves from unrequested to pending to ready or failed. The job that takes the failure sets it
// back to unrequested; ready is final.
enum class PathState { unrequested, pending, ready, failed };

// Enough for every statement shape the application issues; a query built
// per call (an IN list of another length) just takes a slot for a while.
constexpr std::size_t statementCacheSize = 128;

/// Creates the file owner-only when missing, and narrows a wider mode of the
/// file and of its journal files.
void preparePrivateFile(const QString &path)
{
    const QByteArray native = QFile::encodeName(path);
    // O_NOFOLLOW makes the open fail when the last path component is a symbolic link. The mode
    // counts for a newly created file alone, hence the check of an existing one below.
    const int fd = ::open(native.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        throw std::runtime_error(
            "Cannot open the database file " + path.toStdString() + ": " + std::string(std::strerror(errno)));
    }
    struct stat st { };
    // The mask picks the group and other bits: 0644 & 077 is 044, so the file is narrowed to 0600,
    // while 0600 & 077 is 0 and is left alone.
    if (::fstat(fd, &st) == 0 && (st.st_mode & 077) != 0) {
        (void)::fchmod(fd, 0600);
    }
    ::close(fd);
    for (const char *suffix : {"-wal", "-shm", "-journal"}) {
        const QByteArray side = native + suffix;
        struct stat sideStat { };
        // lstat looks at a link itself, so a link is not a regular file here and chmod never
        // follows it. A missing journal file is simply skipped.
        if (::lstat(side.constData(), &sideStat) == 0 && S_ISREG(sideStat.st_mode) && (sideStat.st_mode & 077) != 0) {
            (void)::chmod(side.constData(), 0600);
        }
    }
}

/// @brief One prepared statement, kept for reuse.
class Prepared {
public:
    Prepared(sqlite3 *db, const QString &sql)
        : db_(db)
    {
        const QByteArray text = sql.toUtf8();
        // The null tail pointer means that text after the first statement is ignored: one Prepared
        // holds one statement.
        const int rc = sqlite3_prepare_v3(
            db, text.constData(), static_cast<int>(text.size()), SQLITE_PREPARE_PERSISTENT, &statement_, nullptr);
        if (rc != SQLITE_OK) {
            throw SQLite::Exception(db, rc);
        }
    }
    ~Prepared() { sqlite3_finalize(statement_); }
    Prepared(const Prepared &) = delete;
    Prepared &operator=(const Prepared &) = delete;

    [[nodiscard]] sqlite3_stmt *get() const { return statement_; }

    // Binds by position, and the case numbers must match the order of the alternatives in
    // SqlValue. SQLite counts parameters from 1, so the arguments null, 7, "a" go to parameters 1,
    // 2 and 3. One value too many makes SQLite report a range error, which is thrown; a parameter
    // left without a value reads as NULL, because the bindings are cleared after each use.
    void bindAll(const SqlArgs &args)
    {
        int index = 1;
        for (const SqlValue &value : args) {
            int rc = SQLITE_OK;
            switch (value.index()) {
            case 0:
                rc = sqlite3_bind_null(statement_, index);
                break;
            case 1:
                rc = sqlite3_bind_int64(statement_, index, std::get<std::int64_t>(value));
                break;
            case 2:
                rc = sqlite3_bind_double(statement_, index, std::get<double>(value));
                break;
            default: {
                const QByteArray text = std::get<QString>(value).toUtf8();
                // SQLITE_TRANSIENT makes SQLite take its own copy; the byte array is gone before
                // the statement is stepped.
                rc = sqlite3_bind_text64(statement_, index, text.constData(), static_cast<sqlite3_uint64>(text.size()),
                    SQLITE_TRANSIENT, SQLITE_UTF8);
                break;
            }
            }
            if (rc != SQLITE_OK) {
                throw SQLite::Exception(db_, rc);
            }
            ++index;
        }
    }

    /// One step: true while it yields a row; throws the connection's error.
    bool step()
    {
        const int rc = sqlite3_step(statement_);
        if (rc == SQLITE_ROW) {
            return true;
        }
        if (rc == SQLITE_DONE) {
            return false;
        }
        throw SQLite::Exception(db_, rc);
    }

    /// The rows of the statement's last result: the next one usually has as
    /// many, so its values are reserved at once instead of grown. Grown step
    /// by step, the values of a large result (the 10,000 global rules a
    /// watcher reads after every change) left so much freed memory on top of
    /// this thread's heap that glibc gave it back to the system after each
    /// read, and every read paid some 2,000 page faults to get it again.
    int lastRows = 0;

private:
    sqlite3 *db_;
    sqlite3_stmt *statement_ = nullptr;
};

/// Leaves the cached statement ready for its next use, also on errors.
struct StatementReset {
    Prepared &statement;
    ~StatementReset()
    {
        // Without the reset, a query that stopped early would keep its read transaction open while
        // it sits in the cache. The return code repeats an error that step has already thrown, so
        // it is ignored.
        sqlite3_reset(statement.get());
        sqlite3_clear_bindings(statement.get());
    }
};

} // namespace

struct SqlConnection::Worker {
    SqlConnection &owner;
    SqlConnection::Prepare prepare;
    // Guards both kinds of job queue, activeTx, the path fields and stopping.
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<Job> queue;
    // Set while a transaction holds the connection. It owns nothing, so the holder of the shared
    // state must keep it alive until commit or rollback has run.
    TransactionState *activeTx = nullptr;
    /// Clears `activeTx` when a commit or rollback job ends, however it ends.
    struct TransactionEnd {
        Worker *worker;
        ~TransactionEnd()
        {
            // While activeTx is set the loop serves that transaction's queue alone, so leaving it
            // set after a failed commit would block the general queue for good.
            std::lock_guard lock(worker->mutex);
            worker->activeTx = nullptr;
        }
    };
    PathState pathState = PathState::unrequested;
    QString path;
    std::exception_ptr pathError;
    bool stopping = false;
    // Owned by the worker thread alone.
    std::unique_ptr<SQLite::Database> db;
    std::unordered_map<QString, std::unique_ptr<Prepared>> statements;
    bool closed = false;
    std::thread thread;

    Worker(SqlConnection &owner, Prepare prepare)
        : owner(owner)
        , prepare(std::move(prepare))
    {
        // Started in the constructor body, when the members the loop reads are initialised.
        thread = std::thread([this] { loop(); });
    }

    ~Worker()
    {
        {
            std::lock_guard lock(mutex);
            stopping = true;
        }
        // A running job is finished, but jobs still queued are dropped unrun; abandonCalls answers
        // their waiters. The statements go before the database, since they must be finalized while
        // their connection is open.
        wake.notify_all();
        thread.join();
        statements.clear();
        db.reset();
    }

    void loop()
    {
        for (;;) {
            Job job;
            TransactionState *tx = nullptr;
            {
                std::unique_lock lock(mutex);
                wake.wait(lock, [this] {
                    if (stopping) {
                        return true;
                    }
                    if (activeTx) {
                        return !activeTx->queue.empty();
                    }
                    // A failed path also lets a job through: it has to run to receive the error in
                    // database().
                    return !queue.empty() && pathState != PathState::pending && pathState != PathState::unrequested;
                });
                if (stopping) {
                    return;
                }
                if (activeTx) {
                    tx = activeTx;
                    job = std::move(tx->queue.front());
                    tx->queue.pop_front();
                } else {
                    job = std::move(queue.front());
                    queue.pop_front();
                }
            }
            JobContext ctx(this, tx);
            // Runs without the lock, because jobs lock the same non-recursive mutex themselves and
            // the owner thread must be able to enqueue meanwhile. The jobs catch the errors of
            // their own work; an exception leaving the thread would end the process.
            job(ctx);
        }
    }

    SQLite::Database &database()
    {
        if (closed) {
            throw ClosedDatabaseError();
        }
        if (db) {
            return *db;
        }
        QString target;
        {
            std::lock_guard lock(mutex);
            if (pathState == PathState::failed) {
                // This job takes the failure; the next one asks for the path again.
                const std::exception_ptr error = pathError;
                // With jobs A and B waiting, A gets this error and B stays queued until the path
                // has been resolved again. The request is posted because the resolver and
                // resolving_ belong to the owner thread.
                pathState = PathState::unrequested;
                pathError = nullptr;
                owner.deliver([o = &owner] { o->requestPath(); });
                std::rethrow_exception(error);
            }
            target = path;
        }
        // Must come before SQLite opens the file: closing a descriptor drops the POSIX locks that
        // the process holds on that file.
        preparePrivateFile(target);
        auto opened = std::make_unique<SQLite::Database>(
            QFile::encodeName(target).toStdString(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
        // Set before prepare, because SQLite cannot switch to WAL inside a transaction and prepare
        // may open one.
        opened->exec("PRAGMA journal_mode = WAL");
        opened->exec("PRAGMA synchronous = NORMAL");
        prepare(*opened);
        // Stored after prepare has succeeded. If opening or preparing throws, db stays empty and
        // the path stays ready, so the next job tries the same file again.
        db = std::move(opened);
        return *db;
    }

    // The reference is good until the next call, which may empty the cache. A hit skips the check
    // for a closed database; that works because closeDatabase empties the cache, so later lookups
    // miss and reach database().
    Prepared &statement(const QString &sql)
    {
        auto it = statements.find(sql);
        if (it != statements.end()) {
            return *it->second;
        }
        SQLite::Database &open = database();
        // The cache is dropped whole instead of tracking use: with 128 statements held, the next
        // new text clears them all and starts again at one.
        if (statements.size() >= statementCacheSize) {
            statements.clear();
        }
        auto prepared = std::make_unique<Prepared>(open.getHandle(), sql);
        return *statements.emplace(sql, std::move(prepared)).first->second;
    }

    WriteResult execute(const QString &sql, const SqlArgs &args)
    {
        Prepared &st = statement(sql);
        StatementReset reset{st};
        st.bindAll(args);
        // Rows are stepped over and discarded, so a statement that yields some still runs to its
        // end.
        while (st.step()) { }
        // Both numbers belong to the connection, not to this statement: after a CREATE TABLE,
        // changes still holds the count of the last INSERT, UPDATE or DELETE.
        return {sqlite3_changes64(db->getHandle()), sqlite3_last_insert_rowid(db->getHandle())};
    }

    ResultSet select(const QString &sql, const SqlArgs &args)
    {
        Prepared &st = statement(sql);
        StatementReset reset{st};
        st.bindAll(args);
        sqlite3_stmt *raw = st.get();
        const int count = sqlite3_column_count(raw);
        QStringList names;
        names.reserve(count);
        for (int i = 0; i < count; ++i) {
            names.append(QString::fromUtf8(sqlite3_column_name(raw, i)));
        }
        ResultSet result(std::move(names));
        result.reserveRows(st.lastRows);
        while (st.step()) {
            for (int i = 0; i < count; ++i) {
                switch (sqlite3_column_type(raw, i)) {
                case SQLITE_INTEGER:
                    result.appendInteger(sqlite3_column_int64(raw, i));
                    break;
                case SQLITE_FLOAT:
                    result.appendReal(sqlite3_column_double(raw, i));
                    break;
                case SQLITE_NULL:
                    result.appendNull();
                    break;
                default: {
                    // The text must be fetched before its length: this call may convert the value
                    // to UTF-8, and the byte count then describes the converted form. Blobs come
                    // this way too and are read as text.
                    const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(raw, i));
                    result.appendText(QString::fromUtf8(text, sqlite3_column_bytes(raw, i)));
                    break;
                }
                }
            }
        }
        st.lastRows = result.rowCount();
        return result;
    }

    void closeDatabase()
    {
        statements.clear();
        db.reset();
        // Never cleared again, so database() refuses from now on instead of opening the file anew.
        closed = true;
    }
};

SQLite::Database &JobContext::db()
{
    // The loop passes its Worker as a plain void pointer, since that type is private to
    // SqlConnection; the cast restores it.
    return static_cast<SqlConnection::Worker *>(worker_)->database();
}

WriteResult JobContext::execute(const QString &sql, const SqlArgs &args)
{
    return static_cast<SqlConnection::Worker *>(worker_)->execute(sql, args);
}

ResultSet JobContext::select(const QString &sql, const SqlArgs &args)
{
    return static_cast<SqlConnection::Worker *>(worker_)->select(sql, args);
}

SqlConnection::SqlConnection(PathResolver path, Prepare prepare)
    : pathResolver_(std::move(path))
    , worker_(std::make_unique<Worker>(*this, std::move(prepare)))
{
}

SqlConnection::~SqlConnection()
{
    *alive_ = false;
    // Joining the worker first means no job can still be writing answered or error when
    // abandonCalls reads them.
    worker_.reset();
    abandonCalls();
}

// Remembers calls weakly and sweeps finished ones when the list reaches a limit. If 50 of 64
// entries are still open, the next sweep comes at 100; if 10 are, at 64 again. Doubling keeps the
// cost per call small however many are open.
void SqlConnection::track(const std::shared_ptr<sql_detail::CallStateBase> &state)
{
    if (calls_.size() >= callsPruneAt_) {
        std::erase_if(calls_, [](const std::weak_ptr<sql_detail::CallStateBase> &weak) {
            const auto call = weak.lock();
            return !call || call->done;
        });
        callsPruneAt_ = std::max<std::size_t>(64, calls_.size() * 2);
    }
    calls_.push_back(state);
}

void SqlConnection::abandonCalls()
{
    // The worker has stopped: a job it never ran, or one whose answer was
    // still on its way to context_ (which goes with this connection), would
    // leave its waiter suspended for ever, holding everything up its chain.
    // An answered job's outcome is passed on; one never run fails as on a
    // closed database. Both in a later turn, as answers come: the waiter may
    // go on into code that held this connection.
    QCoreApplication *const app = QCoreApplication::instance();
    for (const std::weak_ptr<sql_detail::CallStateBase> &weak : std::exchange(calls_, {})) {
        std::shared_ptr<sql_detail::CallStateBase> call = weak.lock();
        if (!call || call->done || app == nullptr) {
            continue;
        }
        if (!call->answered) {
            call->error = std::make_exception_ptr(ClosedDatabaseError());
        }
        // An answer already queued for context_ is discarded when context_ is destroyed, so the
        // waiter is not resumed twice. The captured pointer keeps the call alive until then.
        QMetaObject::invokeMethod(
            app,
            [call] {
                call->done = true;
                if (call->waiter) {
                    call->waiter.resume();
                }
            },
            Qt::QueuedConnection);
    }
}

// May be called from either thread. Functions run in the order posted, and those still waiting
// when the connection goes are dropped with context_, which is why they may capture this.
void SqlConnection::deliver(std::function<void()> fn)
{
    QMetaObject::invokeMethod(&context_, std::move(fn), Qt::QueuedConnection);
}

void SqlConnection::settle(JobContext &ctx, bool succeeded)
{
    if (!succeeded || ctx.updates_.isEmpty()) {
        ctx.updates_.clear();
        return;
    }
    if (ctx.tx_) {
        for (const TableUpdate &update : ctx.updates_) {
            if (!ctx.tx_->updates.contains(update)) {
                ctx.tx_->updates.append(update);
            }
        }
    } else {
        // Posted before the job's own answer, so watchers are queued again before the waiter
        // resumes and issues more work.
        deliver([this, updates = ctx.updates_] { publish(updates); });
    }
    ctx.updates_.clear();
}

void SqlConnection::enqueue(TransactionState *tx, Job job)
{
    {
        std::lock_guard lock(worker_->mutex);
        if (tx) {
            tx->queue.push_back(std::move(job));
        } else {
            worker_->queue.push_back(std::move(job));
        }
    }
    worker_->wake.notify_all();
    // A transaction exists only after BEGIN has run on the open file, so its jobs need no path.
    if (!tx) {
        requestPath();
    }
}

void SqlConnection::requestPath()
{
    {
        std::lock_guard lock(worker_->mutex);
        // Asks for nothing when no general job waits, and never runs two resolvers at once.
        if (worker_->pathState != PathState::unrequested || resolving_ || worker_->queue.empty()) {
            return;
        }
        worker_->pathState = PathState::pending;
    }
    // Set before the coroutine starts, because a resolver that finishes at once clears it before
    // the call below returns.
    resolving_ = true;
    // Fire and forget: the task finishes on its own and hands the path over,
    // unless the connection went meanwhile. It holds its own copy of the
    // resolver, whose captures a coroutine resolver may still read.
    [](SqlConnection *self, std::shared_ptr<bool> alive, PathResolver resolver) -> QCoro::Task<void> {
        QString path;
        std::exception_ptr error;
        try {
            path = co_await resolver();
        } catch (...) {
            error = std::current_exception();
        }
        // The connection may have been destroyed during the await, so self must not be touched
        // before this check.
        if (!*alive) {
            co_return;
        }
        self->resolving_ = false;
        {
            std::lock_guard lock(self->worker_->mutex);
            if (error) {
                self->worker_->pathState = PathState::failed;
                self->worker_->pathError = error;
            } else {
                self->worker_->pathState = PathState::ready;
                self->worker_->path = path;
            }
        }
        self->worker_->wake.notify_all();
    }(this, alive_, pathResolver_);
}

QCoro::Task<std::shared_ptr<TransactionState>> SqlConnection::begin()
{
    auto tx = std::make_shared<TransactionState>();
    Worker *worker = worker_.get();
    return call<std::shared_ptr<TransactionState>>(nullptr, [worker, tx](JobContext &ctx) {
        ctx.db().exec("BEGIN");
        std::lock_guard lock(worker->mutex);
        // Set after BEGIN has succeeded: if it throws, no transaction holds the connection and the
        // general queue goes on.
        worker->activeTx = tx.get();
        return tx;
    });
}

// Must be the transaction's last job. Once it ends, the loop no longer looks at that queue, and a
// job added later would not run.
QCoro::Task<void> SqlConnection::commit(std::shared_ptr<TransactionState> tx)
{
    Worker *worker = worker_.get();
    return call<void>(tx.get(), [this, worker, tx](JobContext &ctx) {
        const Worker::TransactionEnd ended{worker};
        SQLite::Database &db = ctx.db();
        try {
            db.exec("COMMIT");
        } catch (...) {
            // Zero means that the transaction is still open, as after a COMMIT refused because the
            // file was busy. If SQLite has already rolled back by itself, another ROLLBACK would
            // fail and hide the first error.
            if (sqlite3_get_autocommit(db.getHandle()) == 0) {
                db.exec("ROLLBACK");
            }
            throw;
        }
        if (!tx->updates.isEmpty()) {
            deliver([this, updates = tx->updates] { publish(updates); });
        }
    });
}

QCoro::Task<void> SqlConnection::rollback(std::shared_ptr<TransactionState> tx)
{
    Worker *worker = worker_.get();
    return call<void>(tx.get(), [worker, tx](JobContext &ctx) {
        const Worker::TransactionEnd ended{worker};
        tx->updates.clear();
        SQLite::Database &db = ctx.db();
        if (sqlite3_get_autocommit(db.getHandle()) == 0) {
            db.exec("ROLLBACK");
        }
    });
}

QCoro::Task<void> SqlConnection::runBatch(TransactionState *tx, Batch batch)
{
    return call<void>(tx, [batch = std::move(batch)](JobContext &ctx) {
        if (batch.isEmpty()) {
            return;
        }
        SQLite::Database &db = ctx.db();
        // The whole batch is one job, so nothing can run between its statements and a plain BEGIN
        // needs no activeTx.
        const bool nested = ctx.inTransaction();
        db.exec(nested ? "SAVEPOINT batch" : "BEGIN");
        try {
            for (const BatchStatement &statement : batch.statements()) {
                ctx.execute(statement.sql, statement.args);
                ctx.record(statement.updates);
            }
            db.exec(nested ? "RELEASE batch" : "COMMIT");
        } catch (...) {
            if (nested) {
                // If the third statement fails, this undoes the first two and keeps the
                // transaction's earlier work. ROLLBACK TO leaves the savepoint in place, so
                // RELEASE has to remove it. Changes recorded so far are dropped by settle, as the
                // job failed.
                db.exec("ROLLBACK TO batch");
                db.exec("RELEASE batch");
            } else if (sqlite3_get_autocommit(db.getHandle()) == 0) {
                db.exec("ROLLBACK");
            }
            throw;
        }
    });
}

QCoro::Task<void> SqlConnection::close()
{
    if (closeRequested_) {
        co_return;
    }
    Worker *worker = worker_.get();
    // Issued before the flag is set, since call refuses outside work once it is. An open
    // transaction may still issue jobs and finish; the close waits behind it.
    auto closing = call<void>(nullptr, [worker](JobContext &) { worker->closeDatabase(); });
    closeRequested_ = true;
    co_await std::move(closing);
}

SqlConnection::WatchHandle SqlConnection::watch(QString sql, SqlArgs args, QStringList tables,
    std::function<void(ResultSet)> onResult, std::function<void(std::exception_ptr)> onError)
{
    auto handle = std::make_shared<Watch>();
    handle->sql = std::move(sql);
    handle->args = std::move(args);
    handle->tables = std::move(tables);
    handle->onResult = std::move(onResult);
    handle->onError = std::move(onError);
    // The list holds weak pointers, so the watcher lives as long as the caller keeps the handle.
    // The first run below delivers the initial result.
    watches_.push_back(handle);
    rerun(handle);
    return handle;
}

void SqlConnection::unwatch(const WatchHandle &handle)
{
    if (handle) {
        handle->active = false;
    }
}

void SqlConnection::rerun(const WatchHandle &watch)
{
    if (closeRequested_) {
        return;
    }
    // Three commits before the re-run starts queue it once, and that one query sees all three.
    if (watch->queued->exchange(true)) {
        return; // a re-run already waits and will see this change too
    }
    std::weak_ptr<Watch> weak = watch;
    // The SQL and arguments are copied so that the worker never reads the Watch, which the owner
    // thread may change or release.
    enqueue(nullptr, [this, weak, queued = watch->queued, sql = watch->sql, args = watch->args](JobContext &ctx) {
        // Cleared before the query runs: a change published from here on queues another run,
        // whereas clearing it afterwards could lose that change.
        queued->store(false);
        std::function<void()> report;
        try {
            auto result = std::make_shared<ResultSet>(ctx.select(sql, args));
            report = [weak, result] {
                if (auto w = weak.lock(); w && w->active) {
                    w->onResult(std::move(*result));
                }
            };
        } catch (...) {
            report = [weak, error = std::current_exception()] {
                if (auto w = weak.lock(); w && w->active && w->onError) {
                    w->onError(error);
                }
            };
        }
        deliver(std::move(report));
    });
}

void SqlConnection::publish(const QList<TableUpdate> &updates)
{
    const QList<TableUpdate> all = withCascades(updates);
    QStringList changed;
    for (const TableUpdate &u : all) {
        if (!changed.contains(u.table)) {
            changed.append(u.table);
        }
    }
    // Strong handles are gathered first and re-run after the sweep, so watches_ is not touched
    // while entries are being erased. A watcher of two changed tables is added once.
    std::vector<WatchHandle> due;
    std::erase_if(watches_, [&](const std::weak_ptr<Watch> &weak) {
        auto w = weak.lock();
        if (!w || !w->active) {
            return true;
        }
        for (const QString &table : w->tables) {
            if (changed.contains(table)) {
                due.push_back(w);
                break;
            }
        }
        return false;
    });
    for (const WatchHandle &w : due) {
        rerun(w);
    }
}

} // namespace tovrin
