/*
 * Turns the table and index descriptions into CREATE statements, checks column values against the
 * same descriptions before a write, and works out which tables a change touches. createTableSql
 * and checkIntegrity both read the ColumnDefs, so a changed type or nullability alters the SQL and
 * the check alike. The cascade list near the end is separate data: a new column with references
 * set also needs an entry there, or withCascades will not report the child table.
 */
#include "database/schema.h"

#include <QSet>

#include <cstring>

namespace tovrin {

const ColumnDef *TableDef::column(const QString &name) const
{
    for (const ColumnDef &c : columns) {
        if (name == QLatin1String(c.name)) {
            return &c;
        }
    }
    return nullptr;
}

QStringList TableDef::requiredColumns() const
{
    QStringList out;
    // Goes by the name alone: a single key column called id counts as the row id SQLite can
    // assign, while an id inside a composite key stays required. checkIntegrity repeats this test,
    // so the two must change together.
    const bool rowIdKey = primaryKey.size() == 1 && QLatin1String(primaryKey[0]) == QLatin1String("id");
    for (const ColumnDef &c : columns) {
        if (c.nullable || c.defaultSql) {
            continue;
        }
        if (rowIdKey && QLatin1String(c.name) == QLatin1String("id")) {
            continue;
        }
        out.append(QString::fromLatin1(c.name));
    }
    return out;
}

QString quoteName(const QString &name)
{
    QString out = name;
    // An embedded double quote is doubled, so a"b comes out as "a""b".
    out.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + out + QLatin1Char('"');
}

QString createTableSql(const TableDef &table, const QString &nameOverride)
{
    QStringList parts;
    const bool singleKey = table.primaryKey.size() == 1;
    for (const ColumnDef &c : table.columns) {
        QString part = quoteName(QString::fromLatin1(c.name));
        part += c.type == SqlType::integer ? QLatin1String(" INTEGER") : QLatin1String(" TEXT");
        part += c.nullable ? QLatin1String(" NULL") : QLatin1String(" NOT NULL");
        // A lone key is declared on its column, which for an INTEGER gives SQLite's alias of the
        // rowid; a composite key goes into a separate clause after the columns.
        if (singleKey && QLatin1String(c.name) == QLatin1String(table.primaryKey[0])) {
            part += QLatin1String(" PRIMARY KEY");
        }
        if (c.defaultSql) {
            // The default is pasted in as SQL, so a text default must bring its own quotes.
            part += QLatin1String(" DEFAULT ") + QLatin1String(c.defaultSql);
        }
        if (c.boolCheck) {
            // NULL still passes in a nullable column, because SQLite fails a CHECK only on a false
            // result.
            part += QStringLiteral(" CHECK (%1 IN (0, 1))").arg(quoteName(QString::fromLatin1(c.name)));
        }
        if (c.references) {
            part += QStringLiteral(" REFERENCES %1 (id) ON DELETE CASCADE").arg(QLatin1String(c.references));
        }
        parts.append(part);
    }
    if (!singleKey) {
        QStringList keys;
        for (const char *k : table.primaryKey) {
            keys.append(quoteName(QString::fromLatin1(k)));
        }
        parts.append(QStringLiteral("PRIMARY KEY (%1)").arg(keys.join(QStringLiteral(", "))));
    }
    const QString name = nameOverride.isEmpty() ? QString::fromLatin1(table.name) : nameOverride;
    return QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (%2)").arg(quoteName(name), parts.join(QStringLiteral(", ")));
}

QString createIndexSql(const IndexDef &index)
{
    QStringList columns;
    for (const char *c : index.columns) {
        columns.append(quoteName(QString::fromLatin1(c)));
    }
    return QStringLiteral("CREATE INDEX IF NOT EXISTS %1 ON %2 (%3)")
        .arg(quoteName(QString::fromLatin1(index.name)), quoteName(QString::fromLatin1(index.table)),
            columns.join(QStringLiteral(", ")));
}

QString SchemaEntity::createSql() const
{
    // One of the two pointers must be set, and table wins if both are.
    return table ? createTableSql(*table) : createIndexSql(*index);
}

QString sqlValueKind(const SqlValue &value)
{
    switch (value.index()) {
    case 0:
        return QStringLiteral("NULL");
    case 1:
        return QStringLiteral("an integer");
    case 2:
        return QStringLiteral("a real");
    default:
        return QStringLiteral("a text");
    }
}

void checkIntegrity(const TableDef &table, const ColumnValues &values, bool isInsert)
{
    QStringList problems;
    for (const auto &[name, value] : values) {
        const ColumnDef *column = table.column(name);
        if (!column) {
            problems.append(QStringLiteral("%1: no such column").arg(name));
            continue;
        }
        if (isNull(value)) {
            if (!column->nullable) {
                problems.append(QStringLiteral("%1: NULL in a NOT NULL column").arg(name));
            }
            continue;
        }
        // A real fits neither column type, so a double is always refused.
        const bool fits = column->type == SqlType::integer ? std::holds_alternative<std::int64_t>(value)
                                                           : std::holds_alternative<QString>(value);
        if (!fits) {
            problems.append(
                QStringLiteral("%1: %2 in an %3 column")
                    .arg(name, sqlValueKind(value),
                        column->type == SqlType::integer ? QStringLiteral("INTEGER") : QStringLiteral("TEXT")));
        }
    }
    if (isInsert) {
        const bool rowIdKey = table.primaryKey.size() == 1 && std::strcmp(table.primaryKey[0], "id") == 0;
        for (const ColumnDef &c : table.columns) {
            if (c.nullable || c.defaultSql || (rowIdKey && std::strcmp(c.name, "id") == 0)) {
                continue;
            }
            // A column given as NULL counts as given here; the loop above has already reported it,
            // so it is not listed twice.
            bool given = false;
            for (const auto &entry : values) {
                if (entry.first == QLatin1String(c.name)) {
                    given = true;
                    break;
                }
            }
            if (!given) {
                problems.append(QStringLiteral("%1: required on insert").arg(QLatin1String(c.name)));
            }
        }
    }
    if (!problems.isEmpty()) {
        throw InvalidDataError(QStringLiteral("Invalid data for %1: %2")
                                   .arg(QLatin1String(table.name), problems.join(QStringLiteral("; ")))
                                   .toStdString());
    }
}

namespace {

struct CascadeRule {
    const char *table;
    const char *marks;
};

// One entry per cascading foreign key: a delete on `table` deletes rows of `marks`.
constexpr CascadeRule cascadeRules[] = {
    {"profiles", "rules"},
    {"profiles", "disabled_rules"},
    {"rules", "disabled_rules"},
    {"profiles", "proxy_groups"},
    {"profiles", "proxy_dialers"},
    {"custom_proxies", "proxy_dialers"},
};

} // namespace

QList<TableUpdate> withCascades(const QList<TableUpdate> &updates)
{
    // A delete on profiles queues rules, disabled_rules, proxy_groups and proxy_dialers. When
    // rules comes up, its own child disabled_rules is already in the result and is not queued
    // again.
    QList<TableUpdate> result;
    QList<TableUpdate> work = updates;
    while (!work.isEmpty()) {
        const TableUpdate change = work.takeLast();
        if (!result.contains(change)) {
            result.append(change);
        }
        // No kind means a raw statement, which may have deleted rows, so it cascades like a
        // delete; inserts and updates stop here.
        if (change.kind && *change.kind != UpdateKind::remove) {
            continue;
        }
        for (const CascadeRule &rule : cascadeRules) {
            if (change.table != QLatin1String(rule.table)) {
                continue;
            }
            const TableUpdate added{QString::fromLatin1(rule.marks), UpdateKind::remove};
            // Looking in both lists keeps an entry from being queued twice, so the loop would end
            // even if the foreign keys formed a cycle.
            if (!result.contains(added) && !work.contains(added)) {
                work.append(added);
            }
        }
    }
    return result;
}

} // namespace tovrin
