#pragma once

// The generic operations on every table: insert-or-update of the present
// columns, delete by filter, and deletes chunked by id. Table and column
// names come from the schema only; every value is bound.

#include "database/schema.h"
#include "database/sql_executor.h"

#include <QCoroTask>

#include <cstdint>
#include <functional>

namespace tovrin {

/// At most this many ids go into one statement's IN list.
inline constexpr int maxIdsPerStatement = 900;

/// "?, ?, ?" with n placeholders.
[[nodiscard]] QString placeholders(qsizetype n);

/// INSERT ... ON CONFLICT(<primary key>) DO UPDATE of the given columns,
/// checked first: an invalid row throws InvalidDataError and nothing is written.
[[nodiscard]] BatchStatement upsertStatement(const TableDef &table, const ColumnValues &values);

/// Runs the upsert; the future gives the row id.
QCoro::Task<std::int64_t> putColumns(SqlExecutor &executor, const TableDef &table, ColumnValues values);

/// `put` of a companion (or a row record): insert, or update the present columns.
template <class Companion> QCoro::Task<std::int64_t> put(SqlExecutor &executor, const Companion &companion)
{
    return putColumns(executor, Companion::table(), companion.toColumns());
}

/// One DELETE with the filter (SQL over the table's columns, values bound).
QCoro::Task<std::int64_t> remove(SqlExecutor &executor, const TableDef &table, QString where, SqlArgs args);

/// Adds one DELETE per chunk of at most 900 ids, in iteration order; each
/// is registered as a delete on the table. `filter` gives the WHERE text for
/// a chunk (its ids are bound in order). An empty list adds nothing.
void deleteInChunks(Batch &batch, const TableDef &table, const QList<std::int64_t> &ids,
    const std::function<QString(qsizetype count)> &filter);

} // namespace tovrin
