#pragma once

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

} // namespace tovrin::jr
