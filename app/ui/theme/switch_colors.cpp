/*
 * Picks the switch colours from a scheme and shifts the on track's tone until it stands out enough
 * from the off track. Contrast is measured on linear-light luminance, while the shifting is done
 * in tone, so the loop measures again after each step.
 */
#include "ui/theme/switch_colors.h"

#include "ui/color/seeded_color_scheme.h"

#include <algorithm>
#include <cmath>

namespace tovrin {

namespace {

double linearChannel(double channel)
{
    return channel <= 0.04045 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
}

double relativeLuminance(const QColor &color)
{
    return 0.2126 * linearChannel(color.redF()) + 0.7152 * linearChannel(color.greenF())
        + 0.0722 * linearChannel(color.blueF());
}

} // namespace

double contrastRatio(const QColor &a, const QColor &b)
{
    const double la = relativeLuminance(a);
    const double lb = relativeLuminance(b);
    // The larger luminance goes on top, so the order of the arguments does not matter. White on
    // black gives 1.05 / 0.05 = 21, equal colours give 1.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

SwitchColors switchColors(const ColorScheme &scheme)
{
    SwitchColors colors;
    colors.trackOff = scheme.surfaceContainerHighest();
    colors.outlineOff = scheme.outline();
    colors.handleOff = scheme.outline();
    colors.handleOn = scheme.onPrimary();
    colors.trackOn = scheme.primary();
    const double offTone = ColorExtension::tone(colors.trackOff);
    // Equal tones count as lighter, so the track then moves up. An on track at tone 40 against an
    // off track at 90 moves down.
    const double step = ColorExtension::tone(colors.trackOn) >= offTone ? 1.0 : -1.0;
    // At most one pass over the tone range; tone 0 or 100 against a mid
    // grey always clears 3:1.
    for (int i = 0; i < 100 && contrastRatio(colors.trackOn, colors.trackOff) < minimumSwitchTrackContrast; ++i) {
        colors.trackOn = ColorExtension::shiftTone(colors.trackOn, step);
    }
    return colors;
}

} // namespace tovrin
