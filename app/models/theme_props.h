#pragma once

#include "base/json.h"
#include "enum/enum.h"

#include <QList>
#include <QString>

#include <cstdint>
#include <optional>

namespace tovrin {

/// How the colour scheme is built from its seed colour. Kept beside the theme
/// settings that store it, so that the records need nothing from the UI kit.
enum class ColorStyle { vivid, tinted, soft, monochrome };
template <> struct EnumInfo<ColorStyle> {
    using E = ColorStyle;
    static constexpr std::string_view typeName = "ColorStyle";
    static constexpr std::array table{
        TOVRIN_MEMBER(vivid),
        TOVRIN_MEMBER(tinted),
        TOVRIN_MEMBER(soft),
        TOVRIN_MEMBER(monochrome),
    };
};
static_assert(enumTableInOrder<ColorStyle>());

/// Brightness of the application; `system` follows the system.
enum class ThemeMode { system, light, dark };
template <> struct EnumInfo<ThemeMode> {
    using E = ThemeMode;
    static constexpr std::string_view typeName = "ThemeMode";
    static constexpr std::array table{
        TOVRIN_MEMBER(system),
        TOVRIN_MEMBER(light),
        TOVRIN_MEMBER(dark),
    };
};
static_assert(enumTableInOrder<ThemeMode>());

/// @brief The user's own text scale; applied clamped to 0.8..1.4 where the
/// factor is used, stored as chosen.
struct TextScale {
    bool enable = false;
    double scale = 1.0;

    bool operator==(const TextScale &) const = default;
    [[nodiscard]] std::size_t hash() const;
    [[nodiscard]] QString toString() const;

    [[nodiscard]] Json toJson() const;
    [[nodiscard]] static TextScale fromJson(const Json &json);
};

/// The seed colour of a fresh installation (0xFF1F5EFF).
inline constexpr std::int64_t defaultPrimaryColor = 4280246015;
/// The colours offered as seeds, as 32-bit ARGB integers.
[[nodiscard]] const QList<std::int64_t> &defaultPrimaryColors();

/// @brief The appearance section of the settings document.
struct ThemeProps {
    /// 32-bit ARGB; none seeds from the system's accent colour.
    std::optional<std::int64_t> primaryColor = defaultPrimaryColor;
    QList<std::int64_t> primaryColors = defaultPrimaryColors();
    ThemeMode themeMode = ThemeMode::system;
    ColorStyle colorStyle = ColorStyle::vivid;
    bool pureBlack = false;
    bool sidebarBlur = true;
    LiquidGlassMode liquidGlass = LiquidGlassMode::none;
    TextScale textScale;
    /// Stored under "systemFontFamily"; none lets the theme pick by locale.
    std::optional<QString> fontFamily;

    bool operator==(const ThemeProps &) const = default;
    [[nodiscard]] std::size_t hash() const;
    [[nodiscard]] QString toString() const;

    /// Every key in declaration order; never the older "schemeVariant" or
    /// the boolean glass switch.
    [[nodiscard]] Json toJson() const;
    /// The plain reader, with the older colour-style and glass forms. A
    /// stored theme without "primaryColor" seeds from the system colour.
    /// Throws the first error met.
    [[nodiscard]] static ThemeProps fromJson(const Json &json);
    /// Absent (null): the default section. Present: damaged keys or items
    /// are dropped (and logged as theme settings values), the rest is kept.
    [[nodiscard]] static ThemeProps safeFromJson(const Json &json);
};

} // namespace tovrin
