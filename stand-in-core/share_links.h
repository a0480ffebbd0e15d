#pragma once

#include "base/json.h"

#include <QString>

#include <cstdint>
#include <optional>

namespace tovrin::standin {

/// Proxy maps of share links (ss, vmess, vless, trojan); an unreadable link,
/// or one whose port lies outside 1-65535, gives an empty list.
[[nodiscard]] Json decodeShareLink(const QString &link);

/// A port given as a JSON integer or as decimal text, when it lies within
/// 1-65535. Huge or fractional numbers are read saturated, never cast.
[[nodiscard]] std::optional<int> portOf(const Json &value);

/// The integer under `key`, saturated to 64 bits, or `fallback` when the key
/// is absent or null; throws JsonTypeError for anything but a finite number.
[[nodiscard]] std::int64_t integerOr(const Json &object, const char *key, std::int64_t fallback);

} // namespace tovrin::standin
