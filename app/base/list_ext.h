#pragma once

// List helpers that leave their input untouched unless the name says so.

#include <QList>
#include <QSet>

#include <functional>
#include <stdexcept>

namespace tovrin {

namespace ListExt {

/// A copy with the first item passing `test` replaced by `item`; when none
/// passes, `item` goes in front.
template <typename T, typename Test> [[nodiscard]] QList<T> copyAndPut(const QList<T> &list, const T &item, Test test)
{
    QList<T> out = list;
    for (qsizetype i = 0; i < out.size(); ++i) {
        if (test(out[i])) {
            out[i] = item;
            return out;
        }
    }
    out.prepend(item);
    return out;
}

/// A copy with the item at oldIndex moved to newIndex (an index into the list
/// after the removal). Throws std::out_of_range for an index outside the list.
template <typename T>
[[nodiscard]] QList<T> copyAndReorder(const QList<T> &list, qsizetype oldIndex, qsizetype newIndex)
{
    if (oldIndex < 0 || oldIndex >= list.size() || newIndex < 0 || newIndex > list.size() - 1) {
        throw std::out_of_range("copyAndReorder: index outside the list");
    }
    QList<T> out = list;
    T item = out.takeAt(oldIndex);
    out.insert(newIndex, std::move(item));
    return out;
}

/// Keeps only the newest 30 items of a list, dropping from its start.
template <typename T> void truncate(QList<T> &list, qsizetype maxLength = 30)
{
    if (list.size() > maxLength) {
        list.remove(0, list.size() - maxLength);
    }
}

} // namespace ListExt

namespace SetExt {

/// Removes the item when present, else adds it (in place).
template <typename T> void addOrRemove(QSet<T> &set, const T &item)
{
    if (!set.remove(item)) {
        set.insert(item);
    }
}

} // namespace SetExt

namespace IterableExt {

/// Successive lists of up to `size` items in order, the last one shorter;
/// nothing for an empty input. Throws std::invalid_argument for a size below 1.
template <typename Container> [[nodiscard]] auto chunks(const Container &items, qsizetype size)
{
    using T = typename Container::value_type;
    if (size < 1) {
        throw std::invalid_argument("chunks: size must be at least 1");
    }
    QList<QList<T>> out;
    QList<T> current;
    for (const T &item : items) {
        current.append(item);
        if (current.size() == size) {
            out.append(std::move(current));
            current = QList<T>();
        }
    }
    if (!current.isEmpty()) {
        out.append(std::move(current));
    }
    return out;
}

/// The items with `separator` between each two neighbours.
template <typename Container, typename T = typename Container::value_type>
[[nodiscard]] QList<T> separated(const Container &items, const T &separator)
{
    QList<T> out;
    bool first = true;
    for (const auto &item : items) {
        if (!first) {
            out.append(separator);
        }
        out.append(item);
        first = false;
    }
    return out;
}

} // namespace IterableExt

} // namespace tovrin
