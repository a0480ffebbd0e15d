#pragma once

#include <QString>

#include <cstdint>
#include <string>

namespace tovrin {

/// @brief Numbers as text, the way the rest of the system prints them.
///
/// Doubles: integral values keep ".0" ("2.0"); everything else is the shortest
/// text that reads back to the same value, with an exponent from 1e21 up and
/// below 1e-6 ("1e+21", "1.5e-7"); "NaN", "Infinity" and "-Infinity".
[[nodiscard]] std::string doubleToText(double value);
[[nodiscard]] QString doubleToQString(double value);

[[nodiscard]] std::string intToText(std::int64_t value);

} // namespace tovrin
