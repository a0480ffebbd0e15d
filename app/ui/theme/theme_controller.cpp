/*
 * Builds the app's theme from a colour scheme and holds the current one for the whole process. A
 * new scheme goes through buildAppTheme into setTheme, which stores the theme, publishes its base
 * and elevated schemes to the two colour objects and then signals the change. Equal themes and
 * equal schemes stop early, so listeners are not woken for nothing.
 */
#include "ui/theme/theme_controller.h"

#include "models/theme_props.h"
#include "ui/color/seeded_color_scheme.h"
#include "ui/liquid_glass/liquid_glass_style.h"
#include "ui/shape/app_shape_theme.h"
#include "ui/surface/surface_theme.h"
#include "ui/typography/app_text_style.h"

#include <QJSEngine>

namespace tovrin {

namespace {

TextTheme baseTextTheme(const QColor &color)
{
    TextStyle s;
    s.color = color;
    return TextTheme{s, s, s, s, s, s, s, s, s, s, s, s, s, s, s};
}

} // namespace

void ThemeColors::setScheme(const ColorScheme &scheme)
{
    if (scheme == scheme_) {
        return;
    }
    scheme_ = scheme;
    switch_ = switchColors(scheme_);
    emit changed();
}

ThemeData buildAppTheme(const ColorScheme &scheme, const std::optional<ColorScheme> &raised)
{
    ThemeData theme;
    theme.colorScheme = scheme;
    theme.canvasColor = scheme.surface();
    theme.textTheme = baseTextTheme(scheme.onSurface());
    theme.primaryTextTheme = baseTextTheme(scheme.onPrimary());
    if (scheme.isDark()) {
        // A raised scheme from the caller takes precedence over the computed lift. Light schemes
        // get no elevated scheme, even when one is passed, and so look the same inside elevated
        // subtrees.
        theme.elevatedColorScheme = ElevatedColorScheme{raised ? *raised : ElevatedSurfaceExt::elevated(scheme)};
    }
    theme = AppShapeThemeExt::withAppShapes(theme);
    // Reads the colour scheme set above and keeps the shapes already in the menu and button
    // styles.
    theme = AppSurfaceThemeExt::withAppSurfaces(theme);
    return AppTypographyThemeExt::withAppTypography(theme);
}

ThemeController::ThemeController()
{
    theme_
        = buildAppTheme(seededColorScheme(Brightness::light, QColor::fromRgba(static_cast<QRgb>(defaultPrimaryColor))));
    publish();
}

ThemeController &ThemeController::instance()
{
    // Never deleted, so objects connected to it can be destroyed late in shutdown without
    // outliving it.
    static ThemeController *controller = new ThemeController();
    return *controller;
}

ThemeController *ThemeController::create(QQmlEngine *, QJSEngine *)
{
    ThemeController *controller = &instance();
    // Without this the QML engine could take ownership and delete the instance that C++ code still
    // uses.
    QJSEngine::setObjectOwnership(controller, QJSEngine::CppOwnership);
    return controller;
}

void ThemeController::setTheme(const ThemeData &theme)
{
    if (theme == theme_) {
        return;
    }
    // Sent while theme_ still holds the old theme, so listeners can read the outgoing state.
    emit aboutToChange();
    theme_ = theme;
    // Runs before themeChanged so that its listeners find both colour objects already up to date.
    publish();
    emit themeChanged();
}

void ThemeController::setColorScheme(const ColorScheme &scheme)
{
    setTheme(buildAppTheme(scheme));
}

ColorScheme ThemeController::schemeFor(bool elevated) const
{
    return elevated ? AppSurfaceThemeExt::elevated(theme_).colorScheme : theme_.colorScheme;
}

QColor ThemeController::glassFill() const
{
    return glassFillOf(theme_.colorScheme);
}

QColor ThemeController::dialogColor() const
{
    return theme_.dialogTheme.backgroundColor.value_or(theme_.colorScheme.surfaceContainerHigh());
}

void ThemeController::publish()
{
    colors_.setScheme(theme_.colorScheme);
    // For a light theme schemeFor(true) returns the base scheme, so both objects then hold the
    // same colours.
    elevatedColors_.setScheme(schemeFor(true));
}

} // namespace tovrin
