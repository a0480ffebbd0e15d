#pragma once

// The surface ladder applied to the toolkit's component themes, the lifted
// dark scheme of sheets and popups, and the one keyboard focus ring.

#include "ui/surface/surface_level.h"
#include "ui/theme/theme_data.h"

namespace tovrin {

namespace ChromeSurfaceExt {
/// Window chrome: surfaceContainerLow (dark) or surfaceContainerHighest (light).
[[nodiscard]] QColor chromeSurface(const ColorScheme &scheme);
} // namespace ChromeSurfaceExt

namespace ElevatedSurfaceExt {
/// A dark scheme with its eight surface roles lifted by the card tier's tone
/// distance above the page; a light scheme unchanged.
[[nodiscard]] ColorScheme elevated(const ColorScheme &scheme);
} // namespace ElevatedSurfaceExt

/// The focus ring: 2 px of primary, inside the outline, or centred 2 px
/// outside it (a 1 px gap) when it stands off.
[[nodiscard]] BorderSide focusRingSide(const ColorScheme &scheme, bool standsOff = false);
/// A button style whose side is the ring while focused and unset otherwise.
[[nodiscard]] ButtonStyle focusRingStyle(const ColorScheme &scheme, bool standsOff = false);

namespace AppSurfaceThemeExt {
/// The theme's component themes on the surface ladder, with the focus ring.
[[nodiscard]] ThemeData withAppSurfaces(const ThemeData &theme);
/// The theme inside an elevated subtree: the lifted scheme, when the theme
/// carries one; otherwise the theme unchanged.
[[nodiscard]] ThemeData elevated(const ThemeData &theme);
} // namespace AppSurfaceThemeExt

} // namespace tovrin
