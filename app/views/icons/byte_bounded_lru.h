#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

#include <list>
#include <utility>

namespace tovrin {

/// @brief Values by key, bounded by the sum of their sizes, least recently
/// used first out. `SizeOf` gives a value's size in bytes; the total is the
/// exact sum over the held values.
template <class Value, qint64 (*SizeOf)(const Value &)> class ByteBoundedLru {
public:
    explicit ByteBoundedLru(qint64 maxBytes)
        : maxBytes_(maxBytes)
    {
    }

    /// The key's value, now the most recently used; null when absent.
    Value *touch(const QString &key)
    {
        const auto found = index_.constFind(key);
        if (found == index_.cend()) {
            return nullptr;
        }
        entries_.splice(entries_.end(), entries_, *found);
        return &entries_.back().second;
    }

    /// The key's value without touching its place; null when absent.
    [[nodiscard]] const Value *peek(const QString &key) const
    {
        const auto found = index_.constFind(key);
        return found == index_.cend() ? nullptr : &(*found)->second;
    }

    /// Stores the value as the most recent, evicting the least recent beyond
    /// the bound. A value larger than the bound is not kept, and the key's
    /// older value stays removed.
    void put(const QString &key, Value value)
    {
        remove(key);
        const qint64 size = SizeOf(value);
        if (size > maxBytes_) {
            return;
        }
        entries_.emplace_back(key, std::move(value));
        index_.insert(key, std::prev(entries_.end()));
        totalBytes_ += size;
        while (totalBytes_ > maxBytes_) {
            // By value: the key lives in the entry being erased.
            const QString oldest = entries_.front().first;
            remove(oldest);
        }
    }

    void remove(const QString &key)
    {
        const auto found = index_.constFind(key);
        if (found == index_.cend()) {
            return;
        }
        const auto entry = *found;
        totalBytes_ -= SizeOf(entry->second);
        index_.erase(found);
        entries_.erase(entry);
    }

    void clear()
    {
        entries_.clear();
        index_.clear();
        totalBytes_ = 0;
    }

    [[nodiscard]] bool contains(const QString &key) const { return index_.contains(key); }
    [[nodiscard]] qint64 totalBytes() const { return totalBytes_; }
    [[nodiscard]] qint64 maxBytes() const { return maxBytes_; }
    [[nodiscard]] int count() const { return static_cast<int>(index_.size()); }

    /// The keys from least to most recently used.
    [[nodiscard]] QStringList keys() const
    {
        QStringList keys;
        keys.reserve(static_cast<qsizetype>(entries_.size()));
        for (const auto &entry : entries_) {
            keys.append(entry.first);
        }
        return keys;
    }

private:
    using Entries = std::list<std::pair<QString, Value>>;

    qint64 maxBytes_;
    Entries entries_;
    QHash<QString, typename Entries::iterator> index_;
    qint64 totalBytes_ = 0;
};

} // namespace tovrin
