#pragma once

#include <QList>
#include <QLocale>
#include <QString>
#include <QStringList>

#include <optional>

namespace tovrin {

/// The platforms of the font table.
enum class FontPlatform { macOS, windows, linux };

/// The platform this build runs on.
[[nodiscard]] FontPlatform currentFontPlatform();

/// The default body family of a platform's type ramp and its own fallbacks.
struct PlatformBodyFont {
    QString family;
    QStringList fallback;
};
[[nodiscard]] PlatformBodyFont platformBodyFont(FontPlatform platform);

/// The theme's fallback families: the platform's body family first when the
/// user chose a font, then its own fallbacks, then the Chinese, Japanese or
/// Korean system fonts that suit the user's languages.
[[nodiscard]] QStringList appFontFamilyFallback(
    const std::optional<QString> &family, const QList<QLocale> &locales, FontPlatform platform = currentFontPlatform());

/// Maps the bundled family names onto the fonts this system provides
/// ("JetBrainsMono" to JetBrains Mono, "Twemoji" to Noto Color Emoji) and
/// sets the application font with its fallback list. Call once, from the
/// GUI thread, before the views exist.
void applyAppFont(const std::optional<QString> &family, const QStringList &fallback);

} // namespace tovrin
