/*
 * Copies a theme and sets shapes on the copy, leaving the input untouched. Most shapes are
 * replaced outright, while button themes go through pillButtons, which merges.
 */
#include "ui/shape/app_shape_theme.h"

namespace tovrin {

namespace {

ButtonThemeData pillButtons(const ButtonThemeData &theme)
{
    ButtonStyle pill;
    pill.shape = StateProperty<AppShape>::all(AppShape::all(1000));
    // The theme's own style receives the merge, so a shape it already sets wins over the pill.
    return ButtonThemeData{theme.style ? theme.style->merge(pill) : pill};
}

} // namespace

ThemeData AppShapeThemeExt::withAppShapes(const ThemeData &theme)
{
    ThemeData out = theme;
    out.cardTheme.shape = AppShape::all(16);
    out.dialogTheme.shape = AppShape::all(34);
    out.bottomSheetTheme.shape = AppShape::top();
    out.snackBarTheme.shape = AppShape::all(4);
    // The tooltip's decoration is replaced whole, so it must bring its own fill: white on a dark
    // scheme, grey on a light one, both at alpha 230 of 255.
    const QColor tooltip = theme.colorScheme.isDark() ? QColor(255, 255, 255, 230) : QColor(0x61, 0x61, 0x61, 230);
    out.tooltipTheme.decoration = ShapeDecoration{AppShape::all(4), tooltip};
    out.chipTheme.shape = AppShape::all(8);
    out.popupMenuTheme.shape = AppShape::all(16);
    // Starts from the existing menu style so that its other values survive.
    MenuStyle menu = theme.menuTheme.style.value_or(MenuStyle{});
    menu.shape = StateProperty<AppShape>::all(AppShape::all(16));
    out.menuTheme.style = menu;
    out.inputDecorationTheme.border = AppInputBorder::standard();
    out.floatingActionButtonTheme.shape = AppShape::all(16);
    out.navigationBarTheme.indicatorShape = AppShape::all(1000);
    out.navigationRailTheme.indicatorShape = AppShape::all(1000);
    out.progressIndicatorTheme.borderRadius = AppRadius::all(1000);
    out.filledButtonTheme = pillButtons(theme.filledButtonTheme);
    out.textButtonTheme = pillButtons(theme.textButtonTheme);
    out.outlinedButtonTheme = pillButtons(theme.outlinedButtonTheme);
    out.elevatedButtonTheme = pillButtons(theme.elevatedButtonTheme);
    out.iconButtonTheme = pillButtons(theme.iconButtonTheme);
    return out;
}

} // namespace tovrin
