#pragma once

#include "base/hct.h"

#include <array>
#include <cstdint>
#include <memory>

namespace tovrin {

/// @brief One hue and chroma at every tone: asked for a tone it gives the
/// sRGB colour of that hue and chroma (lowered to fit the gamut).
///
/// Integer tones are kept once computed, since schemes ask the same few
/// tones again and again; copies share what was computed. Not for use from
/// two threads at once.
class TonalPalette {
public:
    TonalPalette() = default;
    TonalPalette(double hue, double chroma)
        : hue_(hue)
        , chroma_(chroma)
    {
    }

    /// The hue and chroma of a colour.
    [[nodiscard]] static TonalPalette fromArgb(std::uint32_t argb);
    [[nodiscard]] static TonalPalette fromHct(const hct::Hct &hct) { return {hct.hue, hct.chroma}; }

    [[nodiscard]] double hue() const { return hue_; }
    [[nodiscard]] double chroma() const { return chroma_; }

    /// Opaque 0xFFRRGGBB of the tone, rounded to the nearest integer tone in 0..100.
    [[nodiscard]] std::uint32_t tone(double tone) const;
    /// The palette's colour at a tone, as HCT (the chroma the gamut allows).
    [[nodiscard]] hct::Hct hctAt(double tone) const;

    /// Palettes are equal when hue and chroma are; the cache does not count.
    bool operator==(const TonalPalette &other) const { return hue_ == other.hue_ && chroma_ == other.chroma_; }

private:
    double hue_ = 0;
    double chroma_ = 0;
    std::shared_ptr<std::array<std::uint32_t, 101>> cache_ = std::make_shared<std::array<std::uint32_t, 101>>();
};

} // namespace tovrin
