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
    return value ? within(key, [&] { return fromWordStrict<E>(toString(*value)); }) : fallback;
}

/// The member whose word is stored under the key, which must be there.
template <SharedEnum E> [[nodiscard]] E enumRequired(const Json &json, std::string_view key)
{
    const Json &value = required(json, key);
    return within(key, [&] { return fromWordStrict<E>(toString(value)); });
}

/// The member whose word is stored under the key, or the fallback when the
/// key is absent or null, or when the word is outside the enumeration; a
/// non-text value throws.
template <SharedEnum E> [[nodiscard]] E lenientEnumOr(const Json &json, std::string_view key, E fallback)
{
    const Json *value = find(json, key);
    return value ? fromWordOr<E>(toString(*value, key), fallback) : fallback;
}

/// The time written under the key as ISO-8601 text; a missing or non-text
/// value or a text that is not a time throws JsonTypeError.
[[nodiscard]] inline DateTime requiredTime(const Json &json, std::string_view key)
{
    const QString text = toString(required(json, key), key);
    const auto time = DateTime::tryParse(text);
    if (!time) {
        throw JsonTypeError(std::string(key), "expected a date-time text, found \"" + text.toStdString() + "\"");
    }
    return *time;
}

} // namespace tovrin::jr
