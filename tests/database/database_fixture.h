/*
 * Gives each test a real database file in a temporary home, opened before the test body and closed
 * after it. The helpers block on the database's tasks, so a test can write, read and compare in
 * plain sequence. The trace helpers install their hook from inside a database job, because it
 * belongs to the connection. A derived fixture may leave db_ null or replace it, but the helpers
 * that run SQL need it set.
 */
#pragma once

#include "common/settings/memory_secret_store.h"
#include "database/database.h"
#include "support/fixed_path.h"
#include "support/run_task.h"
#include "support/temp_home.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <SQLiteCpp/Database.h>

#include <memory>
#include <mutex>
#include <utility>

namespace tovrin::test {

/// A database in a throw-away home, closed after each test.
class DatabaseTest : public ::testing::Test {
protected:
    void SetUp() override { db_ = makeDatabase(); }

    void TearDown() override
    {
        // Null when a test has reset the database itself or a derived SetUp() made none.
        if (db_) {
            runTask(db_->close());
        }
    }

    [[nodiscard]] QString path() const { return home_.filePath(QStringLiteral("database.sqlite")); }

    [[nodiscard]] std::unique_ptr<Database> makeDatabase() const
    {
        const QString file = path();
        return std::make_unique<Database>(fixedPath(file), secrets_);
    }

    Database &db() { return *db_; }

    /// Waits until every job issued so far, and every re-run they caused, has delivered.
    void settle() { (void)runTask(db_->select(QStringLiteral("SELECT 1"), {})); }

    ResultSet query(const QString &sql, SqlArgs args = {}) { return runTask(db_->select(sql, std::move(args))); }

    // Returns the number of changed rows. The updates name the tables touched, and the default
    // list names none.
    std::int64_t exec(const QString &sql, SqlArgs args = {}, QList<TableUpdate> updates = {})
    {
        return runTask(db_->execute(sql, std::move(args), std::move(updates))).changes;
    }

    std::int64_t scalar(const QString &sql, SqlArgs args = {})
    {
        const ResultSet rs = query(sql, std::move(args));
        // Needs at least one row with an integer in its first column.
        return std::get<std::int64_t>(rs.at(0, 0));
    }

    /// Inserts a minimal profile row.
    void insertProfile(std::int64_t id, const QString &type = QStringLiteral("custom"))
    {
        exec(QStringLiteral(
                 "INSERT INTO profiles (id, type, label, url, extend_type, auto_update_duration_millis, "
                 "auto_update, selected_map, unfold_set) VALUES (?, ?, 'p', '', 'standard', 0, 1, '{}', '[]')"),
            {id, type}, {TableUpdate{QStringLiteral("profiles"), UpdateKind::insert}});
    }

    /// Records the SQL text of every statement run from now on.
    struct SqlTrace {
        std::mutex mutex;
        QStringList statements;
        QStringList take()
        {
            // Statements are appended by the SQLite callback, which may run on another thread, so
            // both sides take the lock. Taking the list also empties it.
            std::lock_guard lock(mutex);
            return std::exchange(statements, {});
        }
    };
    std::shared_ptr<SqlTrace> startTrace()
    {
        auto trace = std::make_shared<SqlTrace>();
        runTask(db().run<void>([trace](JobContext &ctx) {
            // SQLite keeps only the raw pointer from trace.get(). The caller must hold the
            // returned trace until stopTrace() has run, or the callback writes into freed memory.
            sqlite3_trace_v2(
                ctx.db().getHandle(), SQLITE_TRACE_STMT,
                [](unsigned, void *context, void *, void *text) -> int {
                    auto *t = static_cast<SqlTrace *>(context);
                    std::lock_guard lock(t->mutex);
                    t->statements.append(QString::fromUtf8(static_cast<const char *>(text)));
                    return 0;
                },
                trace.get());
        }));
        return trace;
    }
    /// Ends the trace: later statements are no longer recorded.
    void stopTrace()
    {
        runTask(db().run<void>([](JobContext &ctx) { sqlite3_trace_v2(ctx.db().getHandle(), 0, nullptr, nullptr); }));
    }

    // Declared before db_, so the database is destroyed before its folder.
    TempHome home_;
    std::shared_ptr<MemorySecretStore> secrets_ = std::make_shared<MemorySecretStore>();
    std::unique_ptr<Database> db_;
};

} // namespace tovrin::test
