#pragma once

// @brief A locale as the UI asks for it: language, optional script and region.

#include <QList>
#include <QString>

#include <optional>

namespace tovrin {

/// A language code with an optional script code and an optional region code.
/// A code can be present and empty; the text form leaves empty codes out.
struct Locale {
    QString languageCode;
    std::optional<QString> scriptCode;
    std::optional<QString> countryCode;

    bool operator==(const Locale &) const = default;

    /// "en", "zh_CN", "zh_Hans_CN".
    [[nodiscard]] QString toString() const;

    /// Reads a BCP 47 tag or a locale name ("zh-Hans-CN", "en_US", "de"): a
    /// four-letter second part is the script, anything else the region.
    [[nodiscard]] static Locale fromLanguageTag(const QString &tag);
};

/// The system's preferred locales, most preferred first (never empty).
[[nodiscard]] QList<Locale> systemPreferredLocales();

/// Reads the stored language setting: none for no text; split at "_", one
/// part is the language, two are language and region, three are language,
/// script and region; any other count is none.
[[nodiscard]] std::optional<Locale> getLocaleForString(const std::optional<QString> &text);

} // namespace tovrin
