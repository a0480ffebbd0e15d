/*
 * Pins the conversions to fixed reference numbers: ARGB to hue, chroma and tone, and back from one
 * colour's hue and chroma to a colour at another tone.
 */
#include "base/hct.h"

#include <gtest/gtest.h>

using namespace tovrin;

TEST(Hct, HueChromaToneOfReferenceColours)
{
    struct Case {
        std::uint32_t argb;
        double hue, chroma, tone;
    };
    // White has a small chroma, not zero, and so a hue as well; code that tests for grey can't
    // compare chroma with 0. Black alone is expected to be exactly 0, below.
    const Case cases[] = {
        {0xFF0000FF, 282.788, 87.230, 32.302},
        {0xFFFF0000, 27.408, 113.357, 53.233},
        {0xFF00FF00, 142.139, 108.410, 87.737},
        {0xFFFFFFFF, 209.492, 2.869, 100.0},
    };
    for (const auto &c : cases) {
        const hct::Hct got = hct::fromArgb(c.argb);
        EXPECT_NEAR(got.hue, c.hue, 0.01) << std::hex << c.argb;
        EXPECT_NEAR(got.chroma, c.chroma, 0.01) << std::hex << c.argb;
        EXPECT_NEAR(got.tone, c.tone, 0.01) << std::hex << c.argb;
    }
    EXPECT_EQ(hct::fromArgb(0xFF000000).chroma, 0.0);
}

TEST(Hct, TonalPaletteOfBlue)
{
    // Includes tones whose full chroma lies outside sRGB (30, 20, 10).
    const std::pair<double, std::uint32_t> tones[] = {
        {100, 0xFFFFFFFF},
        {95, 0xFFF1EFFF},
        {90, 0xFFE0E0FF},
        {80, 0xFFBEC2FF},
        {70, 0xFF9DA3FF},
        {60, 0xFF7C84FF},
        {50, 0xFF5A64FF},
        {40, 0xFF343DFF},
        {30, 0xFF0000EF},
        {20, 0xFF0001AC},
        {10, 0xFF00006E},
        {0, 0xFF000000},
    };
    for (const auto &[tone, want] : tones) {
        EXPECT_EQ(hct::paletteTone(0xFF0000FF, tone), want) << "tone " << tone;
    }
}

TEST(Hct, ToneKeepsHueAndLightness)
{
    for (double tone : {10.0, 40.0, 80.0, 95.0}) {
        const std::uint32_t argb = hct::paletteTone(0xFF4CAF50, tone);
        EXPECT_NEAR(hct::lstarFromArgb(argb), tone, 0.5);
        // A plain difference is enough here, since a green hue lies far from the seam between 360
        // and 0.
        EXPECT_NEAR(hct::fromArgb(argb).hue, hct::fromArgb(0xFF4CAF50).hue, 2.0);
    }
}
