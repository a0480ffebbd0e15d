#pragma once

#include "ui/theme/theme_data.h"

namespace tovrin {

namespace AppShapeThemeExt {
/// The theme with the kit's superellipse shapes on every component theme;
/// button styles keep their own values and only gain a pill where unset.
[[nodiscard]] ThemeData withAppShapes(const ThemeData &theme);
} // namespace AppShapeThemeExt

} // namespace tovrin
