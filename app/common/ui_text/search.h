#pragma once

// @brief Case-insensitive multi-word search over list items.

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace tovrin {

/// The typed words of a search, lower-cased. An item matches when every word
/// occurs in its fields.
class SearchQuery {
public:
    SearchQuery() = default;
    explicit SearchQuery(const QString &text);

    [[nodiscard]] const QStringList &terms() const { return terms_; }
    [[nodiscard]] bool isNotEmpty() const { return !terms_.isEmpty(); }

    /// True without terms; else whether every term occurs in textOf(fields).
    [[nodiscard]] bool matches(const QList<std::optional<QString>> &fields) const;
    /// Whether every term occurs in the (already lower-cased) text.
    [[nodiscard]] bool matchesText(const QString &text) const;

    /// The present fields joined with line feeds, lower-cased.
    [[nodiscard]] static QString textOf(const QList<std::optional<QString>> &fields);

    bool operator==(const SearchQuery &) const = default;

private:
    QStringList terms_;
};

/// The searchable text of each item of one list, keyed by the item's identity
/// (for instance its id), so that further typing only scans cached texts. A
/// screen keeps one per list and clears it, or drops keys, when items change.
template <typename Key> class SearchTextCache {
public:
    [[nodiscard]] const QString &textFor(const Key &key, const std::function<QString()> &compute)
    {
        auto found = texts_.find(key);
        if (found == texts_.end()) {
            found = texts_.insert(key, compute());
        }
        return *found;
    }
    void remove(const Key &key) { texts_.remove(key); }
    void clear() { texts_.clear(); }
    [[nodiscard]] qsizetype size() const { return texts_.size(); }

private:
    QHash<Key, QString> texts_;
};

/// The items that match the query, in their order; all of them without terms.
template <typename T, typename FieldsOf>
[[nodiscard]] QList<T> whereMatches(const QList<T> &items, const SearchQuery &query, FieldsOf fieldsOf)
{
    if (!query.isNotEmpty()) {
        return items;
    }
    QList<T> matching;
    for (const T &item : items) {
        if (query.matches(fieldsOf(item))) {
            matching.append(item);
        }
    }
    return matching;
}

/// As above, taking each item's text from the cache (computed on first use).
template <typename T, typename FieldsOf, typename Key, typename IdentityOf>
[[nodiscard]] QList<T> whereMatches(const QList<T> &items, const SearchQuery &query, FieldsOf fieldsOf,
    SearchTextCache<Key> &texts, IdentityOf identityOf)
{
    if (!query.isNotEmpty()) {
        return items;
    }
    QList<T> matching;
    for (const T &item : items) {
        const QString &text
            = texts.textFor(identityOf(item), [&fieldsOf, &item] { return SearchQuery::textOf(fieldsOf(item)); });
        if (query.matchesText(text)) {
            matching.append(item);
        }
    }
    return matching;
}

} // namespace tovrin
