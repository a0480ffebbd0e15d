#pragma once

// Every colour of the application grows from one seed, a brightness and a
// colour style. The colour science is base's dynamic scheme; this adds the
// kit's accent rule (the seed itself stays the primary wherever its tone
// allows), grey or tinted neutrals, and the kit's own colours.

#include "base/dynamic_scheme.h"
#include "common/ui_text/message_level_colors.h"
#include "models/theme_props.h"
#include "ui/color/color_scheme.h"

#include <QColor>

namespace tovrin {

/// A complete scheme of the brightness grown from the seed.
[[nodiscard]] ColorScheme seededColorScheme(
    Brightness brightness, const QColor &seed, ColorStyle style = ColorStyle::vivid);

/// The dynamic scheme of a seed, reusing the five palettes of the last one
/// when only the brightness changed (one process-wide slot, UI thread only).
[[nodiscard]] DynamicScheme dynamicScheme(const QColor &seed, bool dark, ColorStyle style);
/// How many dynamic schemes were built with fresh palettes so far.
[[nodiscard]] int dynamicSchemeFreshBuilds();

namespace ColorSchemeExtension {
/// Tone 40 (light) or 80 (dark) of the orange and green palettes.
[[nodiscard]] QColor warning(const ColorScheme &scheme);
[[nodiscard]] QColor success(const ColorScheme &scheme);
/// Opaque red for destructive actions.
[[nodiscard]] QColor destructive(const ColorScheme &scheme);
/// The scheme's scrim (black when unset) at 0.48 (dark) or 0.2 (light).
[[nodiscard]] QColor alertScrim(const ColorScheme &scheme);
/// The scheme's scrim (black when unset) at 0.32.
[[nodiscard]] QColor modalScrim(const ColorScheme &scheme);
/// A dark scheme with a black surface, each container keeping its tone
/// distance above the old surface; anything else is returned as it is.
[[nodiscard]] ColorScheme toPureBlack(const ColorScheme &scheme, bool pureBlack);
} // namespace ColorSchemeExtension

namespace ColorExtension {
/// The colour with its alpha replaced (not multiplied).
[[nodiscard]] QColor withAlpha(const QColor &color, double alpha);
[[nodiscard]] inline QColor opacity0(const QColor &c)
{
    return withAlpha(c, 0.0);
}
[[nodiscard]] inline QColor opacity10(const QColor &c)
{
    return withAlpha(c, 0.1);
}
[[nodiscard]] inline QColor opacity12(const QColor &c)
{
    return withAlpha(c, 0.12);
}
[[nodiscard]] inline QColor opacity30(const QColor &c)
{
    return withAlpha(c, 0.3);
}
[[nodiscard]] inline QColor opacity60(const QColor &c)
{
    return withAlpha(c, 0.6);
}
/// The HCT tone of the colour.
[[nodiscard]] double tone(const QColor &color);
/// The same hue and chroma at the tone plus delta, clamped to 0..100 (NaN
/// counts as 100); always opaque.
[[nodiscard]] QColor shiftTone(const QColor &color, double delta);
} // namespace ColorExtension

/// The narrow view of a scheme that message levels read.
[[nodiscard]] MessageColorScheme messageColorSchemeOf(const ColorScheme &scheme);

} // namespace tovrin
