#include "database/table_ops.h"

namespace tovrin {

QString placeholders(qsizetype n)
{
    QString out;
    out.reserve(n * 3);
    for (qsizetype i = 0; i < n; ++i) {
        out += i == 0 ? QLatin1String("?") : QLatin1String(", ?");
    }
    return out;
}

BatchStatement upsertStatement(const TableDef &table, const ColumnValues &values)
{
    checkIntegrity(table, values, true);
    QStringList columns;
    QStringList updates;
    SqlArgs args;
    args.reserve(values.size());
    for (const auto &[name, value] : values) {
        const QString quoted = quoteName(name);
        columns.append(quoted);
        args.push_back(value);
        bool isKey = false;
        for (const char *key : table.primaryKey) {
            isKey = isKey || name == QLatin1String(key);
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
                          placeholders(static_cast<qsizetype>(args.size())), keys.join(QStringLiteral(", ")));
    sql += updates.isEmpty() ? QStringLiteral("DO NOTHING")
                             : QStringLiteral("DO UPDATE SET ") + updates.join(QStringLiteral(", "));
    return {sql, std::move(args), {TableUpdate{QString::fromLatin1(table.name), UpdateKind::insert}}};
}

QCoro::Task<std::int64_t> putColumns(SqlExecutor &executor, const TableDef &table, ColumnValues values)
{
    BatchStatement statement = upsertStatement(table, values);
    const WriteResult result
        = co_await executor.execute(std::move(statement.sql), std::move(statement.args), std::move(statement.updates));
    co_return result.lastInsertRowid;
}

QCoro::Task<std::int64_t> remove(SqlExecutor &executor, const TableDef &table, QString where, SqlArgs args)
{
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
