#pragma once

#include "base/json.h"

#include <QByteArray>

#include <cstddef>

namespace tovrin {

/// Decodes UTF-8 JSON text strictly (malformed UTF-8 is an error, not a
/// replacement character) in time linear in its size, accepting exactly what
/// the library's strict parser accepts and giving numbers the same kinds.
/// Written for the core's answers of several megabytes (a proxies map of tens
/// of thousands of entries): it reads straight into the tree, three times as
/// fast as building it from the library parser's events. A duplicate key
/// keeps its first position and its last value. No depth of nesting
/// exhausts the call stack. Throws Json::parse_error with the position on
/// bad input.
[[nodiscard]] Json decodeJsonStrict(const char *data, std::size_t size);
[[nodiscard]] inline Json decodeJsonStrict(const QByteArray &bytes)
{
    return decodeJsonStrict(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

} // namespace tovrin
