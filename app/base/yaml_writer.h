#pragma once

#include "base/json.h"

#include <QByteArray>

#include <concepts>

namespace tovrin {

/// @brief The only YAML writer: any Json tree as block-style YAML (UTF-8).
///
/// Two spaces a level, list items two spaces deeper than their key; every
/// string is double-quoted or a literal block, never plain; a key is plain only
/// when it cannot read back as anything but that string. Invalid UTF-8 in the
/// tree is written as U+FFFD. The text always ends with a line feed.
[[nodiscard]] QByteArray writeYaml(const Json &value);

/// A record is written as its JSON form.
template <class Record>
requires requires(const Record &record)
{
    {
        record.toJson()
        } -> std::convertible_to<Json>;
}
[[nodiscard]] QByteArray writeYaml(const Record &record)
{
    return writeYaml(Json(record.toJson()));
}

} // namespace tovrin
