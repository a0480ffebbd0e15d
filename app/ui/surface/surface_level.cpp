/*
 * Maps a surface tier to a colour role of the scheme, and a tier to the one above it. Dark and
 * light schemes use different roles for the same tier, except inset, so callers should hold on to
 * the tier and look the colour up again when the scheme changes.
 */
#include "ui/surface/surface_level.h"

namespace tovrin {

QColor SurfaceLevelExt::colorOf(SurfaceLevel level, const ColorScheme &scheme)
{
    const bool dark = scheme.isDark();
    switch (level) {
    case SurfaceLevel::page:
        return dark ? scheme.surface() : scheme.surfaceContainer();
    case SurfaceLevel::card:
        return dark ? scheme.surfaceContainer() : scheme.surfaceBright();
    case SurfaceLevel::block:
        return dark ? scheme.surfaceContainerHigh() : scheme.surfaceContainer();
    case SurfaceLevel::inset:
        return scheme.surfaceContainerHighest();
    }
    return scheme.surface();
}

SurfaceLevel SurfaceLevelExt::raised(SurfaceLevel level)
{
    switch (level) {
    case SurfaceLevel::page:
        return SurfaceLevel::card;
    case SurfaceLevel::card:
        return SurfaceLevel::block;
    case SurfaceLevel::block:
    case SurfaceLevel::inset:
        return SurfaceLevel::inset;
    }
    // Reached only by a value outside the enum, since each enumerator returns above.
    return SurfaceLevel::inset;
}

} // namespace tovrin
