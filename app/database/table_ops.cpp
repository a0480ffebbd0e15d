/*
 * Turns column values and filters into bound SQL writes on the tables a TableDef describes. An
 * upsert is checked, gets its text from a per-thread cache keyed by table and present columns, and
 * binds its values in that same column order. putColumns() and remove() await the executor with
 * one statement, while deleteInChunks() queues statements on the caller's batch. Each write
 * carries a TableUpdate naming the table it touches.
 */
#include "database/table_ops.h"

#include <unordered_map>

namespace tovrin {

// Three characters per item is enough room: n = 3 gives "?, ?, ?", seven characters, and 0 gives
// an empty text.
QString placeholders(qsizetype n)
{
    QString out;
    out.reserve(n * 3);
    for (qsizetype i = 0; i < n; ++i) {
        out += i == 0 ? QLatin1String("?") : QLatin1String(", ?");
    }
    return out;
}

namespace {

// Key columns go into the conflict target but not into the update list. For proxy_dialers only
// target is updated; for disabled_rules, whose two columns are both key, nothing is left and the
// text ends in DO NOTHING.
QString buildUpsertSql(const TableDef &table, const ColumnValues &values)
{
    QStringList columns;
    QStringList updates;
    for (const auto &entry : values) {
        const QString quoted = quoteName(entry.first);
        columns.append(quoted);
        bool isKey = false;
        for (const char *key : table.primaryKey) {
            isKey = isKey || entry.first == QLatin1String(key);
        }
        if (!isKey) {
            updates.append(quoted + QLatin1String(" = excluded.") + quoted);
        }
    }
    QStringList keys;
    for (const char *key : table.primaryKey) {
        keys.append(quoteName(QString::fromLatin1(key)));
    }
    QString sql = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3) ON CONFLICT (%4) ")
                      .arg(quoteName(QString::fromLatin1(table.name)), columns.join(QStringLiteral(", ")),
                          placeholders(static_cast<qsizetype>(values.size())), keys.join(QStringLiteral(", ")));
    sql += updates.isEmpty() ? QStringLiteral("DO NOTHING")
                             : QStringLiteral("DO UPDATE SET ") + updates.join(QStringLiteral(", "));
    return sql;
}

/// The statement text of one shape (table and present columns), made once:
/// storing 10,000 records of one table builds it once, not 10,000 times.
const QString &upsertSql(const TableDef &table, const ColumnValues &values)
{
    thread_local std::unordered_map<QString, QString> cache;
    // The key is made in a buffer kept for the next call, so a lookup that
    // finds its statement allocates nothing.
    thread_local QString shape;
    // Column order is part of the key, because the cached placeholders must line up with the
    // arguments.
    shape.resize(0);
    shape += QLatin1String(table.name);
    for (const auto &entry : values) {
        shape += QLatin1Char(',');
        shape += entry.first;
    }
    auto it = cache.find(shape);
    if (it == cache.end()) {
        it = cache.emplace(shape, buildUpsertSql(table, values)).first;
    }
    return it->second;
}

} // namespace

BatchStatement upsertStatement(const TableDef &table, const ColumnValues &values)
{
    checkIntegrity(table, values, true);
    SqlArgs args;
    args.reserve(values.size());
    for (const auto &entry : values) {
        args.push_back(entry.second);
    }
    return {
        upsertSql(table, values), std::move(args), {TableUpdate{QString::fromLatin1(table.name), UpdateKind::insert}}};
}

// The values are a by-value parameter, so they live in the coroutine frame; executor and table are
// references and must outlive the task.
QCoro::Task<std::int64_t> putColumns(SqlExecutor &executor, const TableDef &table, ColumnValues values)
{
    BatchStatement statement = upsertStatement(table, values);
    const WriteResult result
        = co_await executor.execute(std::move(statement.sql), std::move(statement.args), std::move(statement.updates));
    co_return result.lastInsertRowid;
}

QCoro::Task<std::int64_t> remove(SqlExecutor &executor, const TableDef &table, QString where, SqlArgs args)
{
    // The two-argument arg() fills both places in one pass, so a "%1" inside the filter text stays
    // as written.
    const QString sql
        = QStringLiteral("DELETE FROM %1 WHERE %2").arg(quoteName(QString::fromLatin1(table.name)), where);
    // Built outside the co_await: g++ 12 rejects a braced list inside one.
    QList<TableUpdate> updates{TableUpdate{QString::fromLatin1(table.name), UpdateKind::remove}};
    const WriteResult result = co_await executor.execute(sql, std::move(args), std::move(updates));
    co_return result.changes;
}

void deleteInChunks(Batch &batch, const TableDef &table, const QList<std::int64_t> &ids,
    const std::function<QString(qsizetype count)> &filter)
{
    const QString prefix = QStringLiteral("DELETE FROM %1 WHERE ").arg(quoteName(QString::fromLatin1(table.name)));
    for (qsizetype start = 0; start < ids.size(); start += maxIdsPerStatement) {
        // With 2,000 ids the chunks hold 900, 900 and 200; the filter must give exactly count
        // placeholders.
        const qsizetype count = std::min<qsizetype>(maxIdsPerStatement, ids.size() - start);
        SqlArgs args;
        args.reserve(static_cast<size_t>(count));
        for (qsizetype i = start; i < start + count; ++i) {
            args.emplace_back(ids.at(i));
        }
        batch.add(prefix + filter(count), std::move(args),
            {TableUpdate{QString::fromLatin1(table.name), UpdateKind::remove}});
    }
}

} // namespace tovrin
