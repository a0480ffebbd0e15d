#pragma once

// The light and dark application themes, built from the state and cached
// so that an unchanged state gives the very same theme object.

#include "enum/enum.h"
#include "providers/seams/color_scheme_builder.h"
#include "state/provider_container.h"
#include "ui/font/app_font.h"
#include "ui/icons/glyph.h"
#include "ui/theme/theme_data.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace tovrin {

/// Everything a theme is built from. Schemes compare by identity: the
/// state hands out one scheme object per key.
struct AppThemeInputs {
    ColorSchemeHandle scheme;
    /// The preferred locales' names joined by ",".
    QString locales;
    /// In dark mode with pure black, the same scheme without it; else none.
    ColorSchemeHandle darkScheme;
    FontPlatform platform = FontPlatform::macOS;
    std::optional<QString> fontFamily;
    bool pureBlack = false;

    bool operator==(const AppThemeInputs &) const = default;
};

/// @brief One built application theme: the kit's theme data, the font and
/// its fallbacks, and the glyphs of the back and close buttons. The
/// toolkit's page transitions have no counterpart here: the kit's routes
/// bring their own.
struct AppTheme {
    ThemeData data;
    /// None: the platform's default.
    std::optional<QString> fontFamily;
    QStringList fontFamilyFallback;
    const Glyph *backButtonIcon = nullptr;
    const Glyph *closeButtonIcon = nullptr;
};

/// The back button's glyph: a chevron on Apple's platforms, an arrow on the
/// others; both mirror in right-to-left text.
[[nodiscard]] const Glyph &appBackButtonIcon(FontPlatform platform);
/// The close button's glyph, a cross that never mirrors.
[[nodiscard]] const Glyph &appCloseButtonIcon();

/// Builds the theme of the inputs: the scheme, the dark extension (the
/// scheme without pure black, else the scheme raised), then the kit's
/// shapes, surfaces and typography in that order.
[[nodiscard]] std::shared_ptr<const AppTheme> makeAppTheme(const AppThemeInputs &inputs);

/// The inputs of the container's theme for a brightness, as the state
/// stands: the generated scheme, the language setting ahead of the
/// platform's languages, and the font and pure-black settings.
[[nodiscard]] AppThemeInputs appThemeInputs(ProviderContainer &container, Brightness brightness);

/// The theme of the brightness. The process keeps one theme per
/// brightness: equal inputs give the cached object itself, other inputs a
/// new one that replaces it. The container's schemes must come from the
/// kit's builder. UI thread only.
[[nodiscard]] std::shared_ptr<const AppTheme> watchAppTheme(ProviderContainer &container, Brightness brightness);

} // namespace tovrin
