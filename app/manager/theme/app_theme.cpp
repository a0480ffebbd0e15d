/*
 * Gathers what a theme depends on from the state, builds the theme from it, and keeps the last
 * result per brightness. watchAppTheme() is the way in: it collects the inputs, compares them with
 * the cached ones and calls makeAppTheme() only when they differ. A new setting that affects the
 * theme therefore has to become part of AppThemeInputs, or a stale theme is returned.
 */
#include "manager/theme/app_theme.h"

#include "l10n/locale.h"
#include "manager/theme/kit_color_scheme_builder.h"
#include "providers/config.h"
#include "providers/state/theme.h"
#include "ui/icons/glyphs.h"
#include "ui/theme/theme_controller.h"

#include <QLocale>

#include <map>
#include <utility>

namespace tovrin {

namespace {

/// The last theme built per brightness, with what it was built from.
std::map<Brightness, std::pair<AppThemeInputs, std::shared_ptr<const AppTheme>>> &appThemes()
{
    static std::map<Brightness, std::pair<AppThemeInputs, std::shared_ptr<const AppTheme>>> themes;
    return themes;
}

QList<QLocale> appThemeLocales(const QString &joined)
{
    QList<QLocale> locales;
    for (const QString &name : joined.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        locales.append(QLocale(name));
    }
    return locales;
}

} // namespace

const Glyph &appBackButtonIcon(FontPlatform platform)
{
    return platform == FontPlatform::macOS ? glyphs::backChevron() : glyphs::backArrow();
}

const Glyph &appCloseButtonIcon()
{
    return glyphs::cross();
}

std::shared_ptr<const AppTheme> makeAppTheme(const AppThemeInputs &inputs)
{
    // A reference into the object that inputs.scheme owns; kitColorScheme() throws for a handle of
    // another builder.
    const ColorScheme &scheme = kitColorScheme(inputs.scheme);
    std::optional<ColorScheme> raised;
    if (inputs.darkScheme != nullptr) {
        raised = kitColorScheme(inputs.darkScheme);
    }
    auto theme = std::make_shared<AppTheme>();
    theme->data = buildAppTheme(scheme, raised);
    theme->fontFamily = inputs.fontFamily;
    theme->fontFamilyFallback
        = appFontFamilyFallback(inputs.fontFamily, appThemeLocales(inputs.locales), inputs.platform);
    // The theme keeps bare pointers, so the glyphs have to outlive it.
    theme->backButtonIcon = &appBackButtonIcon(inputs.platform);
    theme->closeButtonIcon = &appCloseButtonIcon();
    return theme;
}

AppThemeInputs appThemeInputs(ProviderContainer &container, Brightness brightness)
{
    const std::optional<QString> localeText = container.read(appSettingProvider).locale;
    const ThemeProps theme = container.read(themeSettingProvider);
    AppThemeInputs inputs;
    inputs.scheme = container.read(genColorSchemeProvider(GenColorSchemeKey{brightness, std::nullopt}));
    // The key with false asks for the dark scheme without pure black. In the other cases
    // darkScheme stays null and makeAppTheme() passes no raised scheme.
    if (brightness == Brightness::dark && theme.pureBlack) {
        inputs.darkScheme = container.read(genColorSchemeProvider(GenColorSchemeKey{Brightness::dark, false}));
    }
    QStringList locales;
    // The chosen language goes first because order is preference; the system's languages follow as
    // fallbacks, and one may repeat the choice.
    if (const std::optional<Locale> chosen = getLocaleForString(localeText)) {
        locales.append(chosen->toString());
    }
    for (const Locale &locale : systemPreferredLocales()) {
        locales.append(locale.toString());
    }
    inputs.locales = locales.join(QLatin1Char(','));
    inputs.platform = currentFontPlatform();
    inputs.fontFamily = theme.fontFamily;
    inputs.pureBlack = theme.pureBlack;
    return inputs;
}

std::shared_ptr<const AppTheme> watchAppTheme(ProviderContainer &container, Brightness brightness)
{
    AppThemeInputs inputs = appThemeInputs(container, brightness);
    auto &cached = appThemes();
    // The cached inputs share ownership of their schemes, so a new scheme cannot appear at an old
    // one's address and pass for equal.
    if (const auto found = cached.find(brightness); found != cached.end() && found->second.first == inputs) {
        return found->second.second;
    }
    std::shared_ptr<const AppTheme> theme = makeAppTheme(inputs);
    // The inputs are moved only after the build has read them. A replaced theme lives on for as
    // long as someone holds it.
    cached[brightness] = {std::move(inputs), theme};
    return theme;
}

} // namespace tovrin
