#pragma once

#include "ui/color/color_scheme.h"
#include "ui/theme/component_themes.h"
#include "ui/theme/text_style.h"

#include <optional>

namespace tovrin {

/// @brief The application theme: colour scheme, text themes, the component
/// themes the kit's passes fill in, and the theme extensions.
///
/// A value: two themes are equal when every part is, so an unchanged theme
/// can be told apart from a new one (the cross-fade starts only on a new one).
struct ThemeData {
    ColorScheme colorScheme;
    std::optional<QColor> canvasColor;
    TextTheme textTheme;
    TextTheme primaryTextTheme;
    std::optional<QColor> scaffoldBackgroundColor;

    CardThemeData cardTheme;
    DialogThemeData dialogTheme;
    BottomSheetThemeData bottomSheetTheme;
    SnackBarThemeData snackBarTheme;
    TooltipThemeData tooltipTheme;
    ChipThemeData chipTheme;
    PopupMenuThemeData popupMenuTheme;
    MenuThemeData menuTheme;
    InputDecorationThemeData inputDecorationTheme;
    FloatingActionButtonThemeData floatingActionButtonTheme;
    NavigationBarThemeData navigationBarTheme;
    NavigationRailThemeData navigationRailTheme;
    ProgressIndicatorThemeData progressIndicatorTheme;
    DividerThemeData dividerTheme;
    ButtonThemeData filledButtonTheme;
    ButtonThemeData textButtonTheme;
    ButtonThemeData outlinedButtonTheme;
    ButtonThemeData elevatedButtonTheme;
    ButtonThemeData iconButtonTheme;

    /// Extensions: dark themes carry the lifted scheme of elevated subtrees.
    std::optional<ElevatedColorScheme> elevatedColorScheme;

    bool operator==(const ThemeData &) const = default;
};

} // namespace tovrin
