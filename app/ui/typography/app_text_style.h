#pragma once

// The type ramp: thirteen slots, each with a reference size and leading
// (whose ratio is the line height), the size actually used, and a weight.

#include "enum/enum_table.h"
#include "ui/theme/theme_data.h"

namespace tovrin {

enum class AppTextStyle {
    display,
    largeTitle,
    title1,
    pageTitle,
    title2,
    title3,
    headline,
    body,
    callout,
    subheadline,
    footnote,
    caption1,
    caption2,
};
template <> struct EnumInfo<AppTextStyle> {
    using E = AppTextStyle;
    static constexpr std::string_view typeName = "AppTextStyle";
    static constexpr std::array table{
        TOVRIN_MEMBER(display),
        TOVRIN_MEMBER(largeTitle),
        TOVRIN_MEMBER(title1),
        TOVRIN_MEMBER(pageTitle),
        TOVRIN_MEMBER(title2),
        TOVRIN_MEMBER(title3),
        TOVRIN_MEMBER(headline),
        TOVRIN_MEMBER(body),
        TOVRIN_MEMBER(callout),
        TOVRIN_MEMBER(subheadline),
        TOVRIN_MEMBER(footnote),
        TOVRIN_MEMBER(caption1),
        TOVRIN_MEMBER(caption2),
    };
};
static_assert(enumTableInOrder<AppTextStyle>());

struct AppTextStyleMetrics {
    double referenceSize;
    double referenceLeading;
    double size;
    int weight;
    int emphasizedWeight;
};

namespace AppTextStyleExt {
[[nodiscard]] const AppTextStyleMetrics &metricsOf(AppTextStyle slot);
/// The font size used.
[[nodiscard]] double size(AppTextStyle slot);
/// Line height as a multiple of the size: reference leading / reference size.
[[nodiscard]] double height(AppTextStyle slot);
/// The line height in pixels at the used size.
[[nodiscard]] double leading(AppTextStyle slot);
[[nodiscard]] int weight(AppTextStyle slot, bool emphasized);
/// The text-theme style a slot is read from.
[[nodiscard]] TextStyle TextTheme::*slotOf(AppTextStyle slot);
/// The style with the slot's size, height and weight and no letter spacing;
/// family, fallback and colour stay.
[[nodiscard]] TextStyle apply(AppTextStyle slot, const TextStyle &style, bool emphasized = false);
/// The slot's style in the theme.
[[nodiscard]] TextStyle of(AppTextStyle slot, const ThemeData &theme, bool emphasized = false);
/// A one-off size: from bodyLarge below 17, else from titleLarge.
[[nodiscard]] TextStyle custom(const ThemeData &theme, double size, double leading, int weight);
} // namespace AppTextStyleExt

/// The list styles of rows: title (body in onSurface), subtitle
/// (subheadline) and caption (footnote) in onSurfaceVariant.
[[nodiscard]] TextStyle listTitleStyle(const ThemeData &theme);
[[nodiscard]] TextStyle listSubtitleStyle(const ThemeData &theme);
[[nodiscard]] TextStyle listCaptionStyle(const ThemeData &theme);

namespace AppTypographyThemeExt {
/// The theme with both text themes rewritten onto the ramp.
[[nodiscard]] ThemeData withAppTypography(const ThemeData &theme);
} // namespace AppTypographyThemeExt

namespace TextStyleExtension {
/// The style in the monospaced font.
[[nodiscard]] TextStyle toJetBrainsMono(const TextStyle &style);
} // namespace TextStyleExtension

} // namespace tovrin
