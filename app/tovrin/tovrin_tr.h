#pragma once

#include <QString>

namespace tovrin {

/// @brief Picks the text of the service client and its screens in the
/// language the catalogue loaded last: the Chinese text when that locale's
/// name begins with "zh", else the English one ("en_US" before any load).
/// Read at each call, so a text built earlier keeps its language.
[[nodiscard]] QString tr(const QString &zh, const QString &en);

/// The locale name tr() reads now.
[[nodiscard]] QString trLocaleName();

} // namespace tovrin
