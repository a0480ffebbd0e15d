#pragma once

#include <QList>
#include <QLocale>
#include <QString>
#include <QStringList>

#include <optional>

class QFont;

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

/// The weight to ask for so that text meant at `weight` looks that heavy in
/// Chinese too. Qt synthesises bold only for requests of 700 and up, so a
/// semibold request (600 to 699) whose Han glyphs fall to a family with no
/// face of at least 600 (`hanHeaviestFace`: the heaviest face of that
/// family, absent when none draws Han) would draw them regular beside bold
/// Latin; it is raised to 700.
[[nodiscard]] int drawnFontWeight(int weight, std::optional<int> hanHeaviestFace);

/// The heaviest face of the family that draws Han in `font` at semibold (the
/// family a layout of Chinese text falls back to), or none when no family
/// draws it. Found in a short-lived thread, so that the font file it opens
/// does not stay mapped after the answer.
[[nodiscard]] std::optional<int> hanHeaviestFace(const QFont &font);
/// The same, laid out in the calling thread: the font file that draws Han
/// stays mapped for as long as the thread's font cache lives.
[[nodiscard]] std::optional<int> hanHeaviestFaceInThisThread(QFont font);

/// The same for the application font as it stands: which family draws its
/// Han is found once per application font.
[[nodiscard]] int drawnFontWeight(int weight);

} // namespace tovrin
