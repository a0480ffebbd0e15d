#pragma once

#include "base/date_time.h"
#include "base/json_read.h"
#include "enum/enum_table.h"

namespace tovrin::jr {

/// The member whose word is stored under the key, or the fallback when the
/// key is absent or null; a non-text or a word outside the enumeration throws.
template <SharedEnum E> [[nodiscard]] E enumOr(const Json &json, std::string_view key, E fallback)
{
    const Json *value = find(json, key);
    return value ? fromWordStrict<E>(toString(*value, key)) : fallback;
}

/// The member whose word is stored under the key, or the fallback when the
/// key is absent or null, or when the word is outside the enumeration; a
/// non-text value throws.
template <SharedEnum E> [[nodiscard]] E lenientEnumOr(const Json &json, std::string_view key, E fallback)
{
    const Json *value = find(json, key);
    return value ? fromWordOr<E>(toString(*value, key), fallback) : fallback;
}

/// The time written under the key as text; a missing or non-text value or a
/// text that is not a time fails the read.
[[nodiscard]] inline DateTime requiredTime(const Json &json, std::string_view key)
{
    return DateTime::parse(toString(required(json, key), key));
}

} // namespace tovrin::jr
