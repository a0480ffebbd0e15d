#pragma once

#include "base/json.h"

#include <QByteArray>

#include <cstddef>

namespace tovrin {

/// Decodes UTF-8 JSON text strictly (malformed UTF-8 is an error, not a
/// replacement character) in time linear in its size. The plain parse of
/// the order-keeping `Json` scans an object's keys on every insert, which is
/// quadratic for the core's wide answers (a proxies map of 24,000 entries);
/// this one appends keys and finds duplicates through a hash index. A
/// duplicate key keeps its first position and its last value. Throws
/// Json::parse_error with the position on bad input.
[[nodiscard]] Json decodeJsonStrict(const char *data, std::size_t size);
[[nodiscard]] inline Json decodeJsonStrict(const QByteArray &bytes)
{
    return decodeJsonStrict(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

} // namespace tovrin
