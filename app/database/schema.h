#pragma once

#include "database/sql_value.h"

#include <QList>
#include <QString>

#include <optional>
#include <span>

namespace tovrin {

enum class SqlType { integer, text };

/// @brief One column as the schema declares it. Everything about the file's
/// tables (the CREATE statements, the checks before a write, the row readers)
/// is generated from these descriptions.
struct ColumnDef {
    const char *name;
    SqlType type;
    bool nullable;
    /// SQL text of the default, or nullptr for none.
    const char *defaultSql = nullptr;
    /// A boolean column: CHECK that the value is 0 or 1.
    bool boolCheck = false;
    /// The table whose "id" this column refers to (ON DELETE CASCADE), or nullptr.
    const char *references = nullptr;
};

struct TableDef {
    const char *name;
    std::span<const ColumnDef> columns;
    std::span<const char *const> primaryKey;

    [[nodiscard]] const ColumnDef *column(const QString &name) const;
    /// The columns an insert must give: NOT NULL, no default, and not the
    /// integer row id that SQLite could assign.
    [[nodiscard]] QStringList requiredColumns() const;
};

struct IndexDef {
    const char *name;
    const char *table;
    std::span<const char *const> columns;
};

/// A schema entity in creation order: a table or an index.
struct SchemaEntity {
    const TableDef *table = nullptr;
    const IndexDef *index = nullptr;
    [[nodiscard]] QString name() const { return QString::fromLatin1(table ? table->name : index->name); }
    [[nodiscard]] QString createSql() const;
};

/// A name quoted for SQL ("order" is a keyword). Only schema names reach
/// this: nothing from outside input ever names a table or column.
[[nodiscard]] QString quoteName(const QString &name);

[[nodiscard]] QString createTableSql(const TableDef &table, const QString &nameOverride = {});
[[nodiscard]] QString createIndexSql(const IndexDef &index);

/// Checks a write against the columns' types and nullability; an insert must
/// also give every required column. Throws InvalidDataError naming every
/// offending column; passes when the values are fine.
void checkIntegrity(const TableDef &table, const ColumnValues &values, bool isInsert);

/// The kind of a change a write makes to a table; none for a raw statement.
enum class UpdateKind { insert, update, remove };

struct TableUpdate {
    QString table;
    std::optional<UpdateKind> kind;
    bool operator==(const TableUpdate &) const = default;
};

/// Completes the changed tables with what the cascading foreign keys also
/// changed: a delete (or a raw statement) on a table marks the tables whose
/// rows it deletes in cascade as deleted, transitively.
[[nodiscard]] QList<TableUpdate> withCascades(const QList<TableUpdate> &updates);

} // namespace tovrin
