#pragma once

// The HCT colour space: hue and chroma of CAM16 under the standard viewing
// conditions, and tone = L*. A colour moves to another tone with the same hue
// and chroma, the chroma lowered only as far as the sRGB gamut requires.

#include <cstdint>

namespace tovrin::hct {

struct Hct {
    double hue = 0;
    double chroma = 0;
    double tone = 0;
};

/// Hue, chroma and tone of a colour given as 0xAARRGGBB.
[[nodiscard]] Hct fromArgb(std::uint32_t argb);

/// The sRGB colour (opaque 0xFFRRGGBB) with this hue and tone and the
/// chroma closest to the requested one that the gamut allows.
[[nodiscard]] std::uint32_t toArgb(double hue, double chroma, double tone);

/// Tone t of the tonal palette of a seed colour.
[[nodiscard]] std::uint32_t paletteTone(std::uint32_t seedArgb, double tone);

/// L* of a colour (its tone).
[[nodiscard]] double lstarFromArgb(std::uint32_t argb);

/// Relative luminance Y (0..100) of an L*, and back.
[[nodiscard]] double yFromLstar(double lstar);
[[nodiscard]] double lstarFromY(double y);

/// Degrees folded into [0, 360).
[[nodiscard]] double sanitizeDegrees(double degrees);

struct Lab {
    double l = 0;
    double a = 0;
    double b = 0;
};

/// CIE L*a*b* (D65) of a colour given as 0xAARRGGBB.
[[nodiscard]] Lab labFromArgb(std::uint32_t argb);

} // namespace tovrin::hct
