#pragma once

#include <QColor>
#include <QString>
#include <QStringList>

#include <optional>

namespace tovrin {

/// @brief A text style: every field may be unset, so a style can be merged
/// over another. Height multiplies the font size (the line height).
struct TextStyle {
    std::optional<QString> fontFamily;
    QStringList fontFamilyFallback;
    std::optional<double> fontSize;
    std::optional<double> height;
    /// CSS weight: 400 regular, 600 semibold, 700 bold.
    std::optional<int> fontWeight;
    std::optional<double> letterSpacing;
    std::optional<QColor> color;

    bool operator==(const TextStyle &) const = default;
};

/// @brief The fifteen styles of a text theme, by their toolkit names.
struct TextTheme {
    TextStyle displayLarge;
    TextStyle displayMedium;
    TextStyle displaySmall;
    TextStyle headlineLarge;
    TextStyle headlineMedium;
    TextStyle headlineSmall;
    TextStyle titleLarge;
    TextStyle titleMedium;
    TextStyle titleSmall;
    TextStyle bodyLarge;
    TextStyle bodyMedium;
    TextStyle bodySmall;
    TextStyle labelLarge;
    TextStyle labelMedium;
    TextStyle labelSmall;

    bool operator==(const TextTheme &) const = default;
};

} // namespace tovrin
