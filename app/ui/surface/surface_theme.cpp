/*
 * Writes the surface tiers of a scheme into a theme's component themes and adds the focus ring to
 * its button styles. The elevated variant swaps in the lifted scheme and runs the same pass again,
 * so withAppSurfaces has to cope with a theme it has already treated. Both work on a copy and
 * leave the theme passed in untouched.
 */
#include "ui/surface/surface_theme.h"

#include "ui/color/seeded_color_scheme.h"

namespace tovrin {

QColor ChromeSurfaceExt::chromeSurface(const ColorScheme &scheme)
{
    return scheme.isDark() ? scheme.surfaceContainerLow() : scheme.surfaceContainerHighest();
}

ColorScheme ElevatedSurfaceExt::elevated(const ColorScheme &scheme)
{
    if (!scheme.isDark()) {
        return scheme;
    }
    // In a dark scheme this is the tone of surfaceContainer minus that of surface. With tones 12
    // and 6, d is 6, and the lifted page lands on tone 12, where the ordinary card was. All eight
    // roles move by the same d, which keeps the distances between the tiers.
    const double d = ColorExtension::tone(SurfaceLevelExt::colorOf(SurfaceLevel::card, scheme))
        - ColorExtension::tone(SurfaceLevelExt::colorOf(SurfaceLevel::page, scheme));
    ColorScheme out = scheme;
    using R = ColorRole;
    for (R role : {R::surface, R::surfaceDim, R::surfaceBright, R::surfaceContainerLowest, R::surfaceContainerLow,
             R::surfaceContainer, R::surfaceContainerHigh, R::surfaceContainerHighest}) {
        out.roles[static_cast<std::size_t>(role)] = ColorExtension::shiftTone(scheme.color(role), d);
    }
    return out;
}

BorderSide focusRingSide(const ColorScheme &scheme, bool standsOff)
{
    // With a width of 2, the value 2.0 puts the stroke 1 to 3 px outside the outline, while -1.0
    // keeps it in the first 2 px inside.
    return BorderSide{scheme.primary(), 2.0, BorderStyle::solid, standsOff ? 2.0 : -1.0};
}

ButtonStyle focusRingStyle(const ColorScheme &scheme, bool standsOff)
{
    ButtonStyle style;
    StateProperty<BorderSide> side;
    side.rules.emplace_back(StateFocused, focusRingSide(scheme, standsOff));
    style.side = side;
    return style;
}

ThemeData AppSurfaceThemeExt::withAppSurfaces(const ThemeData &theme)
{
    const ColorScheme &scheme = theme.colorScheme;
    const auto colorOf = [&](SurfaceLevel level) { return SurfaceLevelExt::colorOf(level, scheme); };
    const QColor page = colorOf(SurfaceLevel::page);
    const QColor card = colorOf(SurfaceLevel::card);
    // Overlays sit on block in a dark scheme and on card in a light one, and the indicator one
    // tier higher. Dark gives surfaceContainerHigh with surfaceContainerHighest, light gives
    // surfaceBright with surfaceContainer.
    const SurfaceLevel overlayLevel = scheme.isDark() ? SurfaceLevel::block : SurfaceLevel::card;
    const QColor overlay = colorOf(overlayLevel);
    const QColor indicator = colorOf(SurfaceLevelExt::raised(overlayLevel));

    ThemeData out = theme;
    QColor divider = scheme.onSurface();
    divider.setAlphaF(0.14f);
    out.dividerTheme.color = divider;
    out.cardTheme.color = card;
    out.cardTheme.elevation = 0.0;
    out.dialogTheme.backgroundColor = overlay;
    out.popupMenuTheme.color = overlay;
    // Starts from the existing menu style so that its shape survives; only the background is
    // replaced.
    MenuStyle menu = theme.menuTheme.style.value_or(MenuStyle{});
    menu.backgroundColor = StateProperty<QColor>::all(overlay);
    out.menuTheme.style = menu;
    out.navigationBarTheme.backgroundColor = overlay;
    out.navigationBarTheme.indicatorColor = indicator;
    StateProperty<IconThemeData> icons;
    icons.rules.emplace_back(StateSelected, IconThemeData{24.0, scheme.primary(), {}, {}});
    icons.otherwise = IconThemeData{24.0, scheme.onSurfaceVariant(), {}, {}};
    out.navigationBarTheme.iconTheme = icons;
    out.bottomSheetTheme.backgroundColor = page;
    out.bottomSheetTheme.modalBackgroundColor = page;
    const auto ringed = [&](const ButtonThemeData &existing, bool standsOff) {
        // The ring is the receiver of merge, so its side replaces any side in the existing style,
        // while shape, colours and background builder carry over. This is also what lets a second
        // pass replace the ring with one in the new scheme's primary.
        return ButtonThemeData{focusRingStyle(scheme, standsOff).merge(existing.style.value_or(ButtonStyle{}))};
    };
    out.filledButtonTheme = ringed(theme.filledButtonTheme, true);
    out.textButtonTheme = ringed(theme.textButtonTheme, false);
    out.outlinedButtonTheme = ringed(theme.outlinedButtonTheme, false);
    out.iconButtonTheme = ringed(theme.iconButtonTheme, false);
    out.scaffoldBackgroundColor = page;
    return out;
}

ThemeData AppSurfaceThemeExt::elevated(const ThemeData &theme)
{
    if (!theme.elevatedColorScheme || !theme.elevatedColorScheme->scheme) {
        return theme;
    }
    ThemeData out = theme;
    // The scheme must be in place before the pass below, which takes its colours from
    // out.colorScheme.
    out.colorScheme = *theme.elevatedColorScheme->scheme;
    out.canvasColor = out.colorScheme.surface();
    return withAppSurfaces(out);
}

} // namespace tovrin
