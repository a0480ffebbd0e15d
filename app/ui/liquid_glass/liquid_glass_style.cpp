/*
 * Builds the glass presets and their shadow and fill colours, and blends, weakens and hashes
 * styles as plain values. Presets start from a default style and overwrite some fields, mostly by
 * whether the scheme is dark, so a field they leave alone keeps its header default. The one piece
 * of shared state is the count of suspended panes, which the header's guard raises and lowers. A
 * field added to the style must also be added by hand to the blend and the hash, and to the
 * weakening if it should fade.
 */
#include "ui/liquid_glass/liquid_glass_style.h"

#include <QHashFunctions>

#include <algorithm>

namespace tovrin {

namespace {

// A role the scheme leaves unset stands for surface in the presets.
QColor glassRoleAt(const ColorScheme &scheme, ColorRole role, double alpha)
{
    QColor color = scheme.raw(role).value_or(scheme.surface());
    color.setAlphaF(float(alpha));
    return color;
}

QColor glassRgbAt(QRgb rgb, int alpha)
{
    // QColor(QRgb) ignores the top byte and starts opaque, so alpha is set afterwards, on the 0 to
    // 255 scale: 138 is about 0.54.
    QColor color(rgb);
    color.setAlpha(alpha);
    return color;
}

double glassMix(double a, double b, double t)
{
    return a * (1 - t) + b * t;
}

QColor glassMixColor(const QColor &a, const QColor &b, double t)
{
    // Converting first makes the channels comparable whatever colour model each was built in. The
    // clamps below are needed because t is not limited: alpha 0.2 to 0.6 at t = 3 would give 1.4.
    const QColor ra = a.toRgb();
    const QColor rb = b.toRgb();
    auto channel = [t](float x, float y) { return float(glassMix(x, y, t)); };
    QColor out;
    out.setRgbF(std::clamp(channel(ra.redF(), rb.redF()), 0.0f, 1.0f),
        std::clamp(channel(ra.greenF(), rb.greenF()), 0.0f, 1.0f),
        std::clamp(channel(ra.blueF(), rb.blueF()), 0.0f, 1.0f),
        std::clamp(channel(ra.alphaF(), rb.alphaF()), 0.0f, 1.0f));
    return out;
}

// A count and not a flag, so nested suspensions (0, 1, 2, 1, 0) end only with the outermost.
int panesSuspendedCount = 0;

} // namespace

LiquidGlassStyle LiquidGlassStyle::copyWith(double newBlur) const
{
    LiquidGlassStyle copy = *this;
    copy.blur = newBlur;
    return copy;
}

LiquidGlassStyle LiquidGlassStyle::lerp(const LiquidGlassStyle &a, const LiquidGlassStyle &b, double t)
{
    LiquidGlassStyle s;
    s.tint = glassMixColor(a.tint, b.tint, t);
    s.lightShift = glassMix(a.lightShift, b.lightShift, t);
    s.blur = glassMix(a.blur, b.blur, t);
    s.farMix = glassMix(a.farMix, b.farMix, t);
    s.farBlur = glassMix(a.farBlur, b.farBlur, t);
    s.displacement = glassMix(a.displacement, b.displacement, t);
    s.bezel = glassMix(a.bezel, b.bezel, t);
    s.saturation = glassMix(a.saturation, b.saturation, t);
    s.brightness = glassMix(a.brightness, b.brightness, t);
    s.rimLight = glassMix(a.rimLight, b.rimLight, t);
    s.rimWidth = glassMix(a.rimWidth, b.rimWidth, t);
    s.shaderA = glassMix(a.shaderA, b.shaderA, t);
    s.shaderB = glassMix(a.shaderB, b.shaderB, t);
    s.shaderC = glassMix(a.shaderC, b.shaderC, t);
    s.shaderD = glassMix(a.shaderD, b.shaderD, t);
    s.reach = glassMix(a.reach, b.reach, t);
    s.extraBlur = glassMix(a.extraBlur, b.extraBlur, t);
    s.edgeShadeA = glassMix(a.edgeShadeA, b.edgeShadeA, t);
    // An unset value with edgeShadeA 0.4 against 0.8 gives 0.6 halfway. Since the result is set,
    // even t = 0 does not compare equal to a style that had it unset.
    s.edgeShadeB = glassMix(a.edgeShadeBOrA(), b.edgeShadeBOrA(), t);
    return s;
}

// Amounts fall to 0, while farBlur, bezel, rimWidth and shaderA to shaderC keep their values.
LiquidGlassStyle LiquidGlassStyle::scale(double t) const
{
    t = std::clamp(t, 0.0, 1.0);
    LiquidGlassStyle s = *this;
    QColor tinted = tint.toRgb();
    tinted.setAlphaF(float(tint.alphaF() * t));
    s.tint = tinted;
    s.lightShift *= t;
    s.blur *= t;
    s.farMix *= t;
    s.displacement *= t;
    // The neutral value of these two factors is 1, so their distance from 1 shrinks: 2.08 at t =
    // 0.5 becomes 1.54.
    s.saturation = 1 + (saturation - 1) * t;
    s.brightness = 1 + (brightness - 1) * t;
    s.rimLight *= t;
    s.shaderD *= t;
    s.reach *= t;
    s.extraBlur *= t;
    s.edgeShadeA *= t;
    // An unset value stays unset, and edgeShadeBOrA() then reads the edgeShadeA already scaled
    // above.
    if (s.edgeShadeB)
        *s.edgeShadeB *= t;
    return s;
}

LiquidGlassStyle LiquidGlassStyle::regular(const ColorScheme &scheme)
{
    LiquidGlassStyle s;
    const bool dark = scheme.isDark();
    s.tint = dark ? glassRoleAt(scheme, ColorRole::surfaceContainerHighest, 0.62) : glassRgbAt(0xFDFDFD, 138);
    s.lightShift = dark ? -0.4 : 0.4;
    s.saturation = dark ? 2.84 : 2.08;
    s.brightness = 1.0;
    s.rimLight = 0.28;
    s.rimWidth = 1.2;
    s.shaderA = 0.17;
    s.shaderB = 1.0;
    s.shaderC = 0.38;
    s.edgeShadeA = dark ? 0 : 0.25;
    // Set for both schemes, so on dark it holds at 0.75 although edgeShadeA is 0.
    s.edgeShadeB = 0.75;
    return s;
}

LiquidGlassStyle LiquidGlassStyle::tinted(const ColorScheme &scheme, const QColor &color)
{
    LiquidGlassStyle s;
    const bool dark = scheme.isDark();
    QColor tint = color.toRgb();
    // Replaces the alpha the caller's colour came with.
    tint.setAlphaF(0.82f);
    s.tint = tint;
    s.lightShift = 0;
    s.saturation = 1.2;
    s.brightness = 1.0;
    s.rimLight = dark ? 0.14 : 0.2;
    s.rimWidth = 1.2;
    s.shaderA = 0.17;
    s.shaderB = 1.0;
    s.shaderC = 0.38;
    s.edgeShadeA = dark ? 0 : 0.34;
    s.edgeShadeB = dark ? 0.73 : 0.5;
    return s;
}

LiquidGlassStyle LiquidGlassStyle::menu(const ColorScheme &scheme)
{
    LiquidGlassStyle s;
    const bool dark = scheme.isDark();
    s.tint = dark ? glassRoleAt(scheme, ColorRole::surfaceContainerHighest, 0.63)
                  : glassRoleAt(scheme, ColorRole::surfaceBright, 0.55);
    s.lightShift = dark ? -0.53 : 0;
    s.blur = 12;
    s.saturation = dark ? 1.75 : 2.0;
    s.brightness = dark ? 1.8 : 1.1;
    s.rimLight = 0;
    s.rimWidth = 1.3;
    return s;
}

LiquidGlassStyle LiquidGlassStyle::pill(const ColorScheme &scheme)
{
    LiquidGlassStyle s;
    const bool dark = scheme.isDark();
    s.tint = dark ? glassRoleAt(scheme, ColorRole::surfaceContainerHighest, 0.48) : glassRgbAt(0xF4F4F4, 147);
    s.lightShift = dark ? -0.4 : 0.4;
    // Overrides the default of 2.5, which would apply if this line were dropped.
    s.blur = 0;
    s.farMix = 0.72;
    s.farBlur = 15.6;
    s.saturation = dark ? 1.925 : 2.1;
    s.brightness = 1.0;
    s.rimLight = dark ? 0.35 : 0.6;
    s.rimWidth = 1.3;
    // edgeShadeB stays unset, so edgeShadeBOrA() follows this value: 0.35 on light, 0 on dark.
    s.edgeShadeA = dark ? 0 : 0.35;
    return s;
}

LiquidGlassStyle LiquidGlassStyle::alert(const ColorScheme &scheme)
{
    return menu(scheme).copyWith(16);
}

// Takes in the same fields as operator==, so that equal styles hash alike.
std::size_t qHash(const LiquidGlassStyle &s, std::size_t seed) noexcept
{
    QtPrivate::QHashCombine combine;
    seed = combine(seed, s.tint.rgba64().operator quint64());
    for (double v : {s.lightShift, s.blur, s.farMix, s.farBlur, s.displacement, s.bezel, s.saturation, s.brightness,
             s.rimLight, s.rimWidth, s.shaderA, s.shaderB, s.shaderC, s.shaderD, s.reach, s.extraBlur, s.edgeShadeA})
        seed = combine(seed, v);
    // Unset and a set 0.0 are unequal styles, but value_or makes them the same in the next step,
    // so the presence is hashed too.
    seed = combine(seed, s.edgeShadeB.has_value());
    seed = combine(seed, s.edgeShadeB.value_or(0.0));
    return seed;
}

std::vector<BoxShadow> glassMenuShadows(const ColorScheme &scheme, double strength)
{
    // Strength 1 on a dark scheme gives k = 1.5 and alphas 0.135 and 0.0675. The clamp in the
    // lambda catches large strengths: 10 on dark would ask for 1.35.
    const double k = scheme.isDark() ? strength * 1.5 : strength;
    const QColor base = scheme.raw(ColorRole::shadow).value_or(QColor(Qt::black));
    auto at = [&base](double alpha) {
        QColor c = base.toRgb();
        c.setAlphaF(float(std::clamp(alpha, 0.0, 1.0)));
        return c;
    };
    return {BoxShadow{at(0.09 * k), QPointF(0, 4), 16.5, 0}, BoxShadow{at(0.045 * k), QPointF(0, 8), 42, 0}};
}

QColor glassFillOf(const ColorScheme &scheme)
{
    QColor c = scheme.isDark() ? QColor(Qt::white) : QColor(Qt::black);
    c.setAlphaF(0.13f);
    return c;
}

QString liquidGlassQualityText(LiquidGlassQuality quality)
{
    // A value other than ultra gets the standard text.
    return quality == LiquidGlassQuality::ultra ? QStringLiteral("LiquidGlassQuality.ultra")
                                                : QStringLiteral("LiquidGlassQuality.standard");
}

int liquidGlassPanesSuspended()
{
    return panesSuspendedCount;
}

// The count has no floor, so each +1 needs its -1; PanesSuspendedGuard pairs them by its lifetime.
void detail::adjustPanesSuspended(int delta)
{
    panesSuspendedCount += delta;
}

} // namespace tovrin
