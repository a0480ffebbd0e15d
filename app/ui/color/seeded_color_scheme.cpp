/*
 * Grows a full colour scheme from a seed and derives the special colours and variants that go with
 * it. seededColorScheme() takes palettes and tones from dynamicScheme(), then overrides the
 * accent, the primary containers and the surfaces by style. dynamicScheme() keeps its last result
 * in one shared slot, which has no lock and so ties these calls to one thread. The extension
 * functions work on finished schemes and return new values without changing their input.
 */
#include "ui/color/seeded_color_scheme.h"

#include "ui/surface/surface_level.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace tovrin {

namespace {

struct LastDynamicScheme {
    std::optional<DynamicScheme> scheme;
    int freshBuilds = 0;
};

// One slot, touched from the UI thread only.
LastDynamicScheme &lastDynamicScheme()
{
    static LastDynamicScheme slot;
    return slot;
}

// vivid and tinted share a variant; they part later, in the chroma of the neutrals. A value
// matching no case also gets content.
SchemeVariant variantOf(ColorStyle style)
{
    switch (style) {
    case ColorStyle::vivid:
    case ColorStyle::tinted:
        return SchemeVariant::content;
    case ColorStyle::soft:
        return SchemeVariant::tonalSpot;
    case ColorStyle::monochrome:
        return SchemeVariant::monochrome;
    }
    return SchemeVariant::content;
}

struct Accent {
    QColor primary;
    QColor onPrimary;
};

// The seed itself stays the primary wherever its tone allows.
Accent accentOf(const QColor &seed, const hct::Hct &seedHct, bool dark)
{
    const double t = seedHct.tone;
    const double low = dark ? 50.0 : 35.0;
    const double high = dark ? 75.0 : 60.0;
    // Dark mode lifts the tone by 3 before clamping: a seed of tone 60 gives 63, one of tone 30
    // gives 50. In light mode tone 45 stays 45 and tone 80 drops to 60.
    const double wanted = dark ? t + 3.0 : t;
    // std::clamp would let NaN through, so NaN is caught first and takes the upper bound.
    const double a = std::isnan(wanted) ? high : std::clamp(wanted, low, high);
    // An unchanged tone returns the seed itself, which spares it the rounding of a trip through
    // HCT.
    const QColor primary = a == t ? seed : QColor::fromRgba(hct::toArgb(seedHct.hue, seedHct.chroma, a));
    // Up to tone 60 the text is white; above it, as with a dark accent of 63, it is the seed's hue
    // at tone 10. Light accents end at 60 and so always get white.
    const QColor onPrimary
        = a <= 60.0 ? QColor(Qt::white) : QColor::fromRgba(TonalPalette(seedHct.hue, seedHct.chroma).tone(10));
    return {primary, onPrimary};
}

} // namespace

DynamicScheme dynamicScheme(const QColor &seed, bool dark, ColorStyle style)
{
    LastDynamicScheme &last = lastDynamicScheme();
    const SchemeVariant variant = variantOf(style);
    const std::uint32_t argb = seed.rgba();
    // Brightness is left out of the match, since withDark() covers it. Switching between vivid and
    // tinted with the same seed also hits the slot, because both map to the content variant.
    if (last.scheme && last.scheme->sourceColorArgb == argb && last.scheme->variant == variant) {
        last.scheme = last.scheme->withDark(dark);
    } else {
        last.scheme = DynamicScheme::make(argb, variant, dark);
        ++last.freshBuilds;
    }
    return *last.scheme;
}

int dynamicSchemeFreshBuilds()
{
    return lastDynamicScheme().freshBuilds;
}

ColorScheme seededColorScheme(Brightness brightness, const QColor &seed, ColorStyle style)
{
    using R = ColorRole;
    using D = DynamicRole;
    const bool dark = brightness == Brightness::dark;
    const hct::Hct seedHct = hct::fromArgb(seed.rgba());
    const DynamicScheme scheme = dynamicScheme(seed, dark, style);
    // Caps the chroma of the primary containers: a palette at 70 is cut to 48, one at 30 stays.
    const TonalPalette container(scheme.primaryPalette.hue(), std::min(scheme.primaryPalette.chroma(), 48.0));
    // A tinted seed of chroma 48 gives neutrals a chroma of 8; one of 90 would give 15 and is held
    // at 10. Other styles leave this empty.
    const std::optional<double> neutralChroma
        = style == ColorStyle::tinted ? std::optional<double>(std::min(seedHct.chroma / 6.0, 10.0)) : std::nullopt;
    // Stays empty for soft and monochrome, whose primary and onPrimary come straight from the
    // dynamic scheme.
    std::optional<Accent> accent;
    if (style == ColorStyle::vivid || style == ColorStyle::tinted) {
        accent = accentOf(seed, seedHct, dark);
    }

    const auto of = [&](D role) { return QColor::fromRgba(scheme.argbOf(role)); };
    // Grey (or lightly tinted) surfaces at the role's own tone.
    const auto neutral = [&](D role) {
        const TonalPalette &palette = scheme.paletteOf(role);
        // Without a tint the minimum with 0 leaves no chroma, so the surface is a plain grey.
        const double chroma = neutralChroma.value_or(std::min(palette.chroma(), 0.0));
        return QColor::fromRgba(hct::toArgb(palette.hue(), chroma, scheme.toneOf(role)));
    };

    ColorScheme out;
    out.brightness = brightness;
    const auto set = [&](R role, const QColor &value) { out.roles[static_cast<std::size_t>(role)] = value; };
    const QColor primary = accent ? accent->primary : of(D::primary);
    set(R::primary, primary);
    set(R::onPrimary, accent ? accent->onPrimary : of(D::onPrimary));
    set(R::primaryContainer, QColor::fromRgba(container.tone(dark ? 30 : 90)));
    set(R::onPrimaryContainer, QColor::fromRgba(container.tone(dark ? 90 : 30)));
    const std::pair<R, D> straight[] = {
        {R::primaryFixed, D::primaryFixed},
        {R::primaryFixedDim, D::primaryFixedDim},
        {R::onPrimaryFixed, D::onPrimaryFixed},
        {R::onPrimaryFixedVariant, D::onPrimaryFixedVariant},
        {R::secondary, D::secondary},
        {R::onSecondary, D::onSecondary},
        {R::secondaryContainer, D::secondaryContainer},
        {R::onSecondaryContainer, D::onSecondaryContainer},
        {R::secondaryFixed, D::secondaryFixed},
        {R::secondaryFixedDim, D::secondaryFixedDim},
        {R::onSecondaryFixed, D::onSecondaryFixed},
        {R::onSecondaryFixedVariant, D::onSecondaryFixedVariant},
        {R::tertiary, D::tertiary},
        {R::onTertiary, D::onTertiary},
        {R::tertiaryContainer, D::tertiaryContainer},
        {R::onTertiaryContainer, D::onTertiaryContainer},
        {R::tertiaryFixed, D::tertiaryFixed},
        {R::tertiaryFixedDim, D::tertiaryFixedDim},
        {R::onTertiaryFixed, D::onTertiaryFixed},
        {R::onTertiaryFixedVariant, D::onTertiaryFixedVariant},
        {R::error, D::error},
        {R::onError, D::onError},
        {R::errorContainer, D::errorContainer},
        {R::onErrorContainer, D::onErrorContainer},
        {R::onSurface, D::onSurface},
        {R::onSurfaceVariant, D::onSurfaceVariant},
        {R::outline, D::outline},
        {R::shadow, D::shadow},
        {R::scrim, D::scrim},
        {R::inverseSurface, D::inverseSurface},
        {R::onInverseSurface, D::onInverseSurface},
        {R::inversePrimary, D::inversePrimary},
    };
    for (const auto &[role, from] : straight) {
        set(role, of(from));
    }
    // These keep the tone of their dynamic role but have their chroma replaced by neutral().
    const std::pair<R, D> greyed[] = {
        {R::surface, D::surface},
        {R::surfaceDim, D::surfaceDim},
        {R::surfaceContainerLowest, D::surfaceContainerLowest},
        {R::surfaceContainerLow, D::surfaceContainerLow},
        {R::surfaceContainer, D::surfaceContainer},
        {R::surfaceContainerHigh, D::surfaceContainerHigh},
        {R::surfaceContainerHighest, D::surfaceContainerHighest},
        {R::outlineVariant, D::outlineVariant},
    };
    for (const auto &[role, from] : greyed) {
        set(role, neutral(from));
    }
    set(R::surfaceBright, dark ? neutral(D::surfaceBright) : QColor::fromRgba(0xFFFFFFFFu));
    set(R::surfaceTint, primary);
    // surfaceVariant, background and onBackground stay unset, so they read the surface and
    // onSurface set above.
    return out;
}

// The message levels below the kit own the two palettes; one implementation.
QColor ColorSchemeExtension::warning(const ColorScheme &scheme)
{
    return warning(scheme.isDark());
}

QColor ColorSchemeExtension::success(const ColorScheme &scheme)
{
    return success(scheme.isDark());
}

QColor ColorSchemeExtension::destructive(const ColorScheme &scheme)
{
    return scheme.isDark() ? QColor(255, 66, 69) : QColor(255, 56, 60);
}

QColor ColorSchemeExtension::alertScrim(const ColorScheme &scheme)
{
    // The alpha replaces the scrim's own, so a half-transparent scrim still ends at 0.48 or 0.2.
    return ColorExtension::withAlpha(scheme.raw(ColorRole::scrim).value_or(Qt::black), scheme.isDark() ? 0.48 : 0.2);
}

QColor ColorSchemeExtension::modalScrim(const ColorScheme &scheme)
{
    return ColorExtension::withAlpha(scheme.raw(ColorRole::scrim).value_or(Qt::black), 0.32);
}

ColorScheme ColorSchemeExtension::toPureBlack(const ColorScheme &scheme, bool pureBlack)
{
    if (!pureBlack || !scheme.isDark()) {
        return scheme;
    }
    using R = ColorRole;
    // Measured on the old surface, as the distance each container is lowered by.
    const double s = ColorExtension::tone(scheme.surface());
    ColorScheme out = scheme;
    const QColor black = QColor::fromRgba(0xFF000000u);
    for (R role : {R::surface, R::surfaceDim, R::surfaceContainerLowest}) {
        out.roles[static_cast<std::size_t>(role)] = black;
    }
    for (R role : {R::surfaceContainerLow, R::surfaceContainer, R::surfaceContainerHigh, R::surfaceContainerHighest,
             R::surfaceBright}) {
        // With a surface of tone 6, a container of tone 12 lands at 6. An unset container reads
        // the old surface, so it lands at 0 and is stored as black.
        out.roles[static_cast<std::size_t>(role)] = ColorExtension::shiftTone(scheme.color(role), -s);
    }
    return out;
}

QColor ColorExtension::withAlpha(const QColor &color, double alpha)
{
    QColor out = color;
    out.setAlphaF(static_cast<float>(alpha));
    return out;
}

double ColorExtension::tone(const QColor &color)
{
    return hct::lstarFromArgb(color.rgba());
}

QColor ColorExtension::shiftTone(const QColor &color, double delta)
{
    const hct::Hct h = hct::fromArgb(color.rgba());
    const double shifted = h.tone + delta;
    // The NaN test comes before the clamp, which would pass it on. Tone 95 plus 10 stops at 100.
    const double t = std::isnan(shifted) ? 100.0 : std::clamp(shifted, 0.0, 100.0);
    return QColor::fromRgba(hct::toArgb(h.hue, h.chroma, t));
}

MessageColorScheme messageColorSchemeOf(const ColorScheme &scheme)
{
    using R = ColorRole;
    MessageColorScheme out;
    out.dark = scheme.isDark();
    out.cardSurface = SurfaceLevelExt::colorOf(SurfaceLevel::card, scheme);
    out.blockSurface = SurfaceLevelExt::colorOf(SurfaceLevel::block, scheme);
    out.onSurface = scheme.onSurface();
    // Roles read with raw() are handed on as unset when the scheme lacks them, while those read by
    // accessor arrive with their fallback already applied.
    out.onSurfaceVariant = scheme.raw(R::onSurfaceVariant);
    out.error = scheme.error();
    out.errorContainer = scheme.raw(R::errorContainer);
    out.onError = scheme.onError();
    out.onErrorContainer = scheme.raw(R::onErrorContainer);
    return out;
}

} // namespace tovrin
