#pragma once

// Dynamic colour: a scheme of named colour roles grown from one source
// colour, a variant and a brightness, at the standard contrast level. Each
// role is a palette and a tone; the tone is the role's nominal tone moved as
// little as needed to keep its contrast against the role it sits on, and its
// distance from a paired role.

#include "base/hct.h"
#include "base/tonal_palette.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace tovrin {

/// How the five palettes come from the source colour.
enum class SchemeVariant {
    /// The source's own chroma; the tertiary is an analogous colour.
    content,
    /// A calm primary of chroma 36 and a tertiary 60° round the hue wheel.
    tonalSpot,
    /// Greys only.
    monochrome,
};

enum class DynamicRole {
    primary,
    onPrimary,
    primaryContainer,
    onPrimaryContainer,
    primaryFixed,
    primaryFixedDim,
    onPrimaryFixed,
    onPrimaryFixedVariant,
    inversePrimary,
    secondary,
    onSecondary,
    secondaryContainer,
    onSecondaryContainer,
    secondaryFixed,
    secondaryFixedDim,
    onSecondaryFixed,
    onSecondaryFixedVariant,
    tertiary,
    onTertiary,
    tertiaryContainer,
    onTertiaryContainer,
    tertiaryFixed,
    tertiaryFixedDim,
    onTertiaryFixed,
    onTertiaryFixedVariant,
    error,
    onError,
    errorContainer,
    onErrorContainer,
    background,
    onBackground,
    surface,
    surfaceDim,
    surfaceBright,
    surfaceContainerLowest,
    surfaceContainerLow,
    surfaceContainer,
    surfaceContainerHigh,
    surfaceContainerHighest,
    onSurface,
    surfaceVariant,
    onSurfaceVariant,
    inverseSurface,
    onInverseSurface,
    outline,
    outlineVariant,
    shadow,
    scrim,
    surfaceTint,
};

/// @brief A dynamic scheme: the source colour, the variant, the brightness
/// and the five palettes the roles read (plus the fixed error palette).
struct DynamicScheme {
    hct::Hct sourceColorHct;
    std::uint32_t sourceColorArgb = 0;
    SchemeVariant variant = SchemeVariant::tonalSpot;
    bool isDark = false;
    double contrastLevel = 0.0;
    TonalPalette primaryPalette;
    TonalPalette secondaryPalette;
    TonalPalette tertiaryPalette;
    TonalPalette neutralPalette;
    TonalPalette neutralVariantPalette;
    TonalPalette errorPalette{25.0, 84.0};
    static constexpr std::size_t roleCount = static_cast<std::size_t>(DynamicRole::surfaceTint) + 1;
    /// Resolved tones, filled on first use (a tone needs its background's).
    std::shared_ptr<std::array<std::optional<double>, roleCount>> toneCache
        = std::make_shared<std::array<std::optional<double>, roleCount>>();

    /// A fresh scheme of the variant: computes the five palettes.
    [[nodiscard]] static DynamicScheme make(std::uint32_t sourceArgb, SchemeVariant variant, bool isDark);
    /// The same palettes under another brightness (or source of the same ARGB).
    [[nodiscard]] DynamicScheme withDark(bool dark) const;

    /// ARGB, palette and tone of a role in this scheme.
    [[nodiscard]] std::uint32_t argbOf(DynamicRole role) const;
    [[nodiscard]] const TonalPalette &paletteOf(DynamicRole role) const;
    [[nodiscard]] double toneOf(DynamicRole role) const;
};

namespace dynamic_color {
/// Contrast ratio (1..21) of two tones.
[[nodiscard]] double ratioOfTones(double toneA, double toneB);
/// The tone that gives at least this ratio against a background tone, on the
/// side the background prefers.
[[nodiscard]] double foregroundTone(double backgroundTone, double ratio);
/// Colours of hue 90..111 that are dark and chromatic read as bile: lift them.
[[nodiscard]] hct::Hct fixIfDisliked(const hct::Hct &hct);
/// The analogous colours of a source by colour temperature, as the content
/// scheme's tertiary uses them: `count` colours out of `divisions` steps.
[[nodiscard]] std::vector<hct::Hct> analogous(const hct::Hct &source, int count, int divisions);
} // namespace dynamic_color

} // namespace tovrin
