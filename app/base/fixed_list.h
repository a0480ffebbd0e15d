#pragma once

#include "base/list_ext.h"

#include <QList>

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>

namespace tovrin {

/// @brief A list that keeps only its newest 30 items, oldest first.
///
/// append() adds in place and hands back a new object over the same items
/// with the version raised: the state layer swaps in the new object, and the
/// old and new ones differ only by version, so listeners see a change without
/// copying the history. Two objects are equal when they share the very same
/// items and version. Used on one thread.
template <typename T> class FixedList {
public:
    static constexpr qsizetype maxLength = 30;

    /// Takes the items (trimmed to the newest 30), version 0.
    explicit FixedList(QList<T> items = {})
        : items_(std::make_shared<QList<T>>(std::move(items)))
    {
        ListExt::truncate(*items_, maxLength);
    }

    void add(const T &item)
    {
        items_->append(item);
        ListExt::truncate(*items_, maxLength);
        view_.reset();
    }

    /// add(), then a new object over the same items with the next version.
    [[nodiscard]] FixedList append(const T &item)
    {
        add(item);
        return FixedList(items_, version_ + 1);
    }

    void clear()
    {
        items_->clear();
        view_.reset();
    }

    /// A new object over a copy of the items, version 0.
    [[nodiscard]] FixedList copyWith() const { return FixedList(*items_); }

    /// A read-only copy of the items, made on first use after a change.
    [[nodiscard]] const QList<T> &list() const
    {
        if (!view_) {
            view_ = *items_;
        }
        return *view_;
    }

    [[nodiscard]] const T &operator[](qsizetype i) const { return items_->at(i); }
    [[nodiscard]] qsizetype size() const { return items_->size(); }
    [[nodiscard]] int version() const { return version_; }

    /// Same items object and same version; the contents are not compared.
    bool operator==(const FixedList &other) const { return items_ == other.items_ && version_ == other.version_; }

    [[nodiscard]] std::size_t hash() const
    {
        const std::size_t identity = std::hash<const void *>{}(items_.get());
        return identity ^ (std::hash<int>{}(version_) + 0x9e3779b97f4a7c15ULL + (identity << 6) + (identity >> 2));
    }

private:
    FixedList(std::shared_ptr<QList<T>> items, int version)
        : items_(std::move(items))
        , version_(version)
    {
    }

    std::shared_ptr<QList<T>> items_;
    int version_ = 0;
    mutable std::optional<QList<T>> view_;
};

} // namespace tovrin

template <typename T> struct std::hash<tovrin::FixedList<T>> {
    std::size_t operator()(const tovrin::FixedList<T> &list) const { return list.hash(); }
};
