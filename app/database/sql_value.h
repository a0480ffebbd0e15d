#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <utility>
#include <variant>
#include <vector>

namespace tovrin {

struct TableDef;

/// One SQL value as SQLite stores it: NULL, an integer, a real or a text.
/// Blobs are not used by this schema.
using SqlValue = std::variant<std::monostate, std::int64_t, double, QString>;

[[nodiscard]] inline bool isNull(const SqlValue &value)
{
    return std::holds_alternative<std::monostate>(value);
}

/// A short text of the value for error messages; texts are not quoted in
/// full so that a long or secret column never lands in a log whole.
[[nodiscard]] QString sqlValueKind(const SqlValue &value);

/// The bound arguments of one statement, in placeholder order.
using SqlArgs = std::vector<SqlValue>;

/// Column name to value, in column order: what one insert or update writes.
using ColumnValues = std::vector<std::pair<QString, SqlValue>>;

/// A write refused before it reached SQL; what() names the columns.
class InvalidDataError : public std::invalid_argument {
public:
    using std::invalid_argument::invalid_argument;
};

/// A statement issued after close().
class ClosedDatabaseError : public std::runtime_error {
public:
    ClosedDatabaseError()
        : std::runtime_error("The database is closed")
    {
    }
};

/// A stored row that does not decode into its row record.
class RowDecodeError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// @brief The rows of one query: column names once, values row after row.
/// Made on the connection's thread, read on the main thread.
class ResultSet {
public:
    ResultSet() = default;
    explicit ResultSet(QStringList columns)
        : columns_(std::move(columns))
    {
        for (int i = 0; i < columns_.size(); ++i) {
            index_.insert(columns_.at(i), i);
        }
    }

    [[nodiscard]] const QStringList &columns() const { return columns_; }
    [[nodiscard]] int columnCount() const { return static_cast<int>(columns_.size()); }
    [[nodiscard]] int rowCount() const
    {
        return columns_.isEmpty() ? 0 : static_cast<int>(values_.size() / static_cast<size_t>(columns_.size()));
    }
    /// The position of a result column, or -1.
    [[nodiscard]] int indexOf(const QString &column) const { return index_.value(column, -1); }
    [[nodiscard]] const SqlValue &at(int row, int column) const
    {
        return values_[static_cast<size_t>(row) * static_cast<size_t>(columns_.size()) + static_cast<size_t>(column)];
    }

    /// The result positions of a table's columns (-1 where missing), looked
    /// up once per result set and prefix rather than once per row.
    [[nodiscard]] const std::vector<int> &columnIndexes(const TableDef &table, const QString &prefix) const;

    void appendNull() { values_.emplace_back(std::in_place_type<std::monostate>); }
    void appendInteger(std::int64_t value) { values_.emplace_back(std::in_place_type<std::int64_t>, value); }
    void appendReal(double value) { values_.emplace_back(std::in_place_type<double>, value); }
    void appendText(QString value) { values_.emplace_back(std::in_place_type<QString>, std::move(value)); }
    void reserveRows(int rows) { values_.reserve(static_cast<size_t>(rows) * static_cast<size_t>(columns_.size())); }

private:
    QStringList columns_;
    QHash<QString, int> index_;
    std::vector<SqlValue> values_;
    struct IndexCache {
        const TableDef *table;
        QString prefix;
        std::vector<int> indexes;
    };
    // Row readers run on the main thread only; the cache is never shared.
    mutable std::vector<IndexCache> indexCache_;
};

/// @brief One row of a result set, looked up by column name.
class Row {
public:
    Row(const ResultSet &set, int row)
        : set_(&set)
        , row_(row)
    {
    }

    [[nodiscard]] const ResultSet &resultSet() const { return *set_; }
    [[nodiscard]] int index() const { return row_; }
    /// The value under the column name; nullptr when the result has no such column.
    [[nodiscard]] const SqlValue *find(const QString &column) const
    {
        const int i = set_->indexOf(column);
        return i < 0 ? nullptr : &set_->at(row_, i);
    }
    [[nodiscard]] const SqlValue &at(int column) const { return set_->at(row_, column); }

private:
    const ResultSet *set_;
    int row_;
};

} // namespace tovrin
