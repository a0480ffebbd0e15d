#pragma once

#include <QString>

namespace tovrin {

/// The application's version ("1.0.0"), as the build's project sets it.
[[nodiscard]] QString appVersion();

} // namespace tovrin
