#pragma once

// Hashing for the records of this folder: one mixing step and overloads for
// the field kinds records hold (optional values and lists included), so that
// a record's hash() is a single hashFields(...) call over its fields.

#include "base/date_time.h"
#include "base/json_compare.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QString>

#include <cstddef>
#include <optional>
#include <type_traits>
#include <utility>

namespace tovrin {

inline void hashMix(size_t &seed, size_t value)
{
    seed = hashCombine(seed, value);
}

inline size_t hashValue(const QString &value)
{
    return qHash(value);
}
inline size_t hashValue(bool value)
{
    return value ? 1231 : 1237;
}
// Plain values take Qt's own qHash by its full name: a qHash of ours
// declared earlier in the namespace would hide it from them.
inline size_t hashValue(double value)
{
    return ::qHash(value);
}

template <typename T>
requires std::is_integral_v<T> || std::is_enum_v<T> size_t hashValue(T value)
{
    if constexpr (std::is_enum_v<T>) {
        return ::qHash(static_cast<std::underlying_type_t<T>>(value));
    } else {
        return ::qHash(value);
    }
}

template <typename T>
requires requires(const T &t)
{
    t.hash();
}
size_t hashValue(const T &value)
{
    return value.hash();
}

/// The instant and whether it is UTC, as DateTime's equality compares them.
inline size_t hashValue(const DateTime &time)
{
    size_t seed = 0;
    hashMix(seed, hashValue(time.microsecondsSinceEpoch()));
    hashMix(seed, hashValue(time.isUtc()));
    return seed;
}

template <typename T> size_t hashValue(const std::optional<T> &value);
template <typename A, typename B> size_t hashValue(const std::pair<A, B> &value);
template <typename V> size_t hashValue(const QMap<QString, V> &map);

template <typename T> size_t hashValue(const QList<T> &list)
{
    size_t seed = static_cast<size_t>(list.size());
    for (const T &item : list) {
        hashMix(seed, hashValue(item));
    }
    return seed;
}

template <typename V> size_t hashValue(const QMap<QString, V> &map)
{
    size_t seed = static_cast<size_t>(map.size());
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        size_t entry = hashValue(it.key());
        hashMix(entry, hashValue(it.value()));
        hashMix(seed, entry);
    }
    return seed;
}

template <typename T> size_t hashValue(const std::optional<T> &value)
{
    return value ? hashValue(*value) ^ 0x51ed27ULL : 0;
}

template <typename A, typename B> size_t hashValue(const std::pair<A, B> &value)
{
    size_t seed = hashValue(value.first);
    hashMix(seed, hashValue(value.second));
    return seed;
}

/// Combines the hashes of the given fields in order.
template <typename... Fields> size_t hashFields(const Fields &...fields)
{
    size_t seed = 0;
    (hashMix(seed, hashValue(fields)), ...);
    return seed;
}

} // namespace tovrin
