/*
 * Puts text styles onto one ramp of sizes, line heights and weights. The metrics table feeds the
 * small getters, apply writes their results over a given style, and of does the same for the theme
 * style that slotOf picks. withAppTypography runs a theme's two text themes through apply, and the
 * list styles add a scheme colour to what of returns. Everything works on copies, so the theme
 * passed in stays as it was.
 */
#include "ui/typography/app_text_style.h"

namespace tovrin {

namespace {

// Indexed by the enum's value, so the rows must keep the order of AppTextStyle. The columns are
// reference size, reference leading, used size, weight and emphasized weight; body is the eighth
// row, with 17, 22, 15, 400 and 600.
constexpr std::array<AppTextStyleMetrics, 13> rampMetrics{{
    {40, 44, 36, 400, 700},
    {34, 41, 30, 400, 700},
    {28, 34, 24, 400, 700},
    {24, 30, 20, 600, 700},
    {22, 28, 20, 400, 700},
    {20, 25, 17, 400, 600},
    {17, 22, 16, 600, 600},
    {17, 22, 15, 400, 600},
    {16, 21, 14.5, 400, 600},
    {15, 20, 14, 400, 600},
    {13, 18, 12.5, 400, 600},
    {12, 16, 12, 400, 600},
    {11, 13, 11, 400, 600},
}};

// Starts from an empty TextTheme, so a style not assigned here would lose its family and colour.
// The small title and the labels take the emphasized weight: labelLarge becomes size 14 at weight
// 600.
TextTheme onAppScale(const TextTheme &theme)
{
    using S = AppTextStyle;
    const auto apply = AppTextStyleExt::apply;
    TextTheme out;
    out.displayLarge = apply(S::largeTitle, theme.displayLarge, false);
    out.displayMedium = apply(S::largeTitle, theme.displayMedium, false);
    out.displaySmall = apply(S::largeTitle, theme.displaySmall, false);
    out.headlineLarge = apply(S::largeTitle, theme.headlineLarge, false);
    out.headlineMedium = apply(S::title1, theme.headlineMedium, false);
    out.headlineSmall = apply(S::title2, theme.headlineSmall, false);
    out.titleLarge = apply(S::title3, theme.titleLarge, false);
    out.titleMedium = apply(S::headline, theme.titleMedium, false);
    out.titleSmall = apply(S::subheadline, theme.titleSmall, true);
    out.bodyLarge = apply(S::body, theme.bodyLarge, false);
    out.bodyMedium = apply(S::subheadline, theme.bodyMedium, false);
    out.bodySmall = apply(S::footnote, theme.bodySmall, false);
    out.labelLarge = apply(S::subheadline, theme.labelLarge, true);
    out.labelMedium = apply(S::caption1, theme.labelMedium, true);
    out.labelSmall = apply(S::caption2, theme.labelSmall, true);
    return out;
}

} // namespace

const AppTextStyleMetrics &AppTextStyleExt::metricsOf(AppTextStyle slot)
{
    return rampMetrics[static_cast<std::size_t>(slot)];
}

double AppTextStyleExt::size(AppTextStyle slot)
{
    return metricsOf(slot).size;
}

double AppTextStyleExt::height(AppTextStyle slot)
{
    // The ratio comes from the reference pair and not from the used size: body has 22 / 17, about
    // 1.294, which leading() turns into about 19.4 at size 15.
    return metricsOf(slot).referenceLeading / metricsOf(slot).referenceSize;
}

double AppTextStyleExt::leading(AppTextStyle slot)
{
    return height(slot) * size(slot);
}

int AppTextStyleExt::weight(AppTextStyle slot, bool emphasized)
{
    return emphasized ? metricsOf(slot).emphasizedWeight : metricsOf(slot).weight;
}

// Several slots may share one theme style, as body and callout do. They still come out different,
// because of() writes the slot's own metrics over it: 15 for body, 14.5 for callout.
TextStyle TextTheme::*AppTextStyleExt::slotOf(AppTextStyle slot)
{
    using S = AppTextStyle;
    switch (slot) {
    case S::display:
    case S::largeTitle:
        return &TextTheme::headlineLarge;
    case S::title1:
        return &TextTheme::headlineMedium;
    case S::pageTitle:
    case S::title2:
        return &TextTheme::headlineSmall;
    case S::title3:
        return &TextTheme::titleLarge;
    case S::headline:
        return &TextTheme::titleMedium;
    case S::body:
    case S::callout:
        return &TextTheme::bodyLarge;
    case S::subheadline:
        return &TextTheme::bodyMedium;
    case S::footnote:
        return &TextTheme::bodySmall;
    case S::caption1:
        return &TextTheme::labelMedium;
    case S::caption2:
        return &TextTheme::labelSmall;
    }
    // Reached only by a value outside the enumerators; the switch has no default, so a compiler
    // can warn about a slot left out.
    return &TextTheme::bodyLarge;
}

TextStyle AppTextStyleExt::apply(AppTextStyle slot, const TextStyle &style, bool emphasized)
{
    TextStyle out = style;
    out.fontSize = size(slot);
    out.height = height(slot);
    // The weight is replaced as well, so an emphasis already in the incoming style is lost unless
    // the caller asks for it again.
    out.fontWeight = weight(slot, emphasized);
    out.letterSpacing = 0.0;
    return out;
}

TextStyle AppTextStyleExt::of(AppTextStyle slot, const ThemeData &theme, bool emphasized)
{
    return apply(slot, theme.textTheme.*slotOf(slot), emphasized);
}

TextStyle AppTextStyleExt::custom(const ThemeData &theme, double size, double leading, int weight)
{
    // The function is named in full because the parameter hides it. A size of exactly 17, that of
    // title3, already takes titleLarge.
    TextStyle out
        = size < AppTextStyleExt::size(AppTextStyle::title3) ? theme.textTheme.bodyLarge : theme.textTheme.titleLarge;
    out.fontSize = size;
    // Turns a leading in pixels into a multiple of the size, so the size must not be zero: 25 at
    // size 20 gives 1.25.
    out.height = leading / size;
    out.fontWeight = weight;
    out.letterSpacing = 0.0;
    return out;
}

TextStyle listTitleStyle(const ThemeData &theme)
{
    TextStyle out = AppTextStyleExt::of(AppTextStyle::body, theme);
    out.color = theme.colorScheme.onSurface();
    return out;
}

TextStyle listSubtitleStyle(const ThemeData &theme)
{
    TextStyle out = AppTextStyleExt::of(AppTextStyle::subheadline, theme);
    out.color = theme.colorScheme.onSurfaceVariant();
    return out;
}

TextStyle listCaptionStyle(const ThemeData &theme)
{
    TextStyle out = AppTextStyleExt::of(AppTextStyle::footnote, theme);
    out.color = theme.colorScheme.onSurfaceVariant();
    return out;
}

// Running it twice changes nothing more, since the metrics written do not depend on the old ones.
ThemeData AppTypographyThemeExt::withAppTypography(const ThemeData &theme)
{
    ThemeData out = theme;
    out.textTheme = onAppScale(theme.textTheme);
    out.primaryTextTheme = onAppScale(theme.primaryTextTheme);
    return out;
}

TextStyle TextStyleExtension::toJetBrainsMono(const TextStyle &style)
{
    TextStyle out = style;
    // Only the family changes; size, height and weight stay, so this can follow of() or custom().
    out.fontFamily = QStringLiteral("JetBrainsMono");
    return out;
}

} // namespace tovrin
