#include "base/tonal_palette.h"

#include <algorithm>
#include <cmath>

namespace tovrin {

TonalPalette TonalPalette::fromArgb(std::uint32_t argb)
{
    return fromHct(hct::fromArgb(argb));
}

std::uint32_t TonalPalette::tone(double tone) const
{
    // A NaN tone reads as white, the upper bound.
    const int t = std::isnan(tone) ? 100 : static_cast<int>(std::lround(std::clamp(tone, 0.0, 100.0)));
    std::uint32_t &slot = (*cache_)[static_cast<std::size_t>(t)];
    // 0 is never a result (every result is opaque), so it marks an empty slot.
    if (slot == 0) {
        slot = hct::toArgb(hue_, chroma_, t);
    }
    return slot;
}

hct::Hct TonalPalette::hctAt(double tone) const
{
    return hct::fromArgb(hct::toArgb(hue_, chroma_, tone));
}

} // namespace tovrin
