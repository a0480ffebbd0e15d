/*
 * Resolves the colour roles of a scheme: make derives the palettes from a source colour, and
 * argbOf then joins a role's palette with its tone. toneOf looks in the shared tone cache first
 * and otherwise calls resolvedTone, which starts from the role's nominal tone and moves it for
 * contrast or for the distance from a paired role. That step asks toneOf for the background's
 * tone, so resolving one role also fills the cache for the roles beneath it. The cached tones hold
 * only while the variant, brightness, source and palettes stay as they were. The helpers in
 * dynamic_color do the contrast arithmetic on luminance Y, and the search for analogous colours by
 * temperature.
 */
#include "base/dynamic_scheme.h"

#include "base/number_cast.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>

namespace tovrin {

namespace dynamic_color {

namespace {

// Takes the two luminances in either order. Equal values give 1, and with Y from 0 to 100 the
// largest result is 105 / 5 = 21.
double ratioOfYs(double y1, double y2)
{
    const double lighter = std::max(y1, y2);
    const double darker = lighter == y2 ? y1 : y2;
    return (lighter + 5.0) / (darker + 5.0);
}

// The lighter tone with at least this ratio against the tone, or -1.
double lighterTone(double tone, double ratio)
{
    // Every failure is reported as -1, which no real tone can be, so callers test for a negative
    // result.
    if (tone < 0.0 || tone > 100.0) {
        return -1.0;
    }
    // Solves the ratio formula for the lighter Y. Against tone 0 (Y 0) a ratio of 4.5 needs Y =
    // 4.5 * 5 - 5 = 17.5. Against tone 50 (Y about 18.4) a ratio of 7 needs Y of about 159, which
    // is lighter than white, so the range check at the end turns it into -1.
    const double darkY = hct::yFromLstar(tone);
    const double lightY = ratio * (darkY + 5.0) - 5.0;
    const double realContrast = ratioOfYs(lightY, darkY);
    const double delta = std::abs(realContrast - ratio);
    if (realContrast < ratio && delta > 0.04) {
        return -1.0;
    }
    // Rounding to an 8-bit colour can lose a little contrast: aim a bit past.
    const double value = hct::lstarFromY(lightY) + 0.4;
    return value < 0.0 || value > 100.0 ? -1.0 : value;
}

// Mirror of lighterTone: the darker tone with at least this ratio, or -1. The 0.4 margin is
// subtracted here, so a ratio that only pure black could reach also gives -1: tone 100 at ratio 21
// needs Y 0, and the margin takes the tone below 0.
double darkerTone(double tone, double ratio)
{
    if (tone < 0.0 || tone > 100.0) {
        return -1.0;
    }
    const double lightY = hct::yFromLstar(tone);
    const double darkY = (lightY + 5.0) / ratio - 5.0;
    const double realContrast = ratioOfYs(lightY, darkY);
    const double delta = std::abs(realContrast - ratio);
    if (realContrast < ratio && delta > 0.04) {
        return -1.0;
    }
    const double value = hct::lstarFromY(darkY) - 0.4;
    return value < 0.0 || value > 100.0 ? -1.0 : value;
}

// Falls back to white when no lighter tone reaches the ratio, so the result may miss it. Callers
// that care must measure the contrast themselves, as foregroundTone does.
double lighterUnsafe(double tone, double ratio)
{
    const double safe = lighterTone(tone, ratio);
    return safe < 0.0 ? 100.0 : safe;
}

// As lighterUnsafe, but falls back to black.
double darkerUnsafe(double tone, double ratio)
{
    const double safe = darkerTone(tone, ratio);
    return safe < 0.0 ? 0.0 : safe;
}

// Decides on the rounded tone: 59.4 counts as 59 and prefers light, 59.5 counts as 60 and does
// not.
bool tonePrefersLightForeground(double tone)
{
    return std::round(tone) < 60.0;
}

// Warmth of a colour from its Lab hue and chroma: the cosine peaks at hue 50 and is lowest at hue
// 230, and more chroma widens the swing. A grey has chroma 0 and gives -0.5 whatever its hue.
double rawTemperature(std::uint32_t argb)
{
    const hct::Lab lab = hct::labFromArgb(argb);
    const double hue = hct::sanitizeDegrees(std::atan2(lab.b, lab.a) * 180.0 / std::numbers::pi);
    const double chroma = std::hypot(lab.a, lab.b);
    return -0.5 + 0.02 * std::pow(chroma, 1.07) * std::cos(hct::sanitizeDegrees(hue - 50.0) * std::numbers::pi / 180.0);
}

} // namespace

// Tones outside 0 to 100 are clamped first, so the ratio stays within 1 to 21.
double ratioOfTones(double toneA, double toneB)
{
    return ratioOfYs(hct::yFromLstar(std::clamp(toneA, 0.0, 100.0)), hct::yFromLstar(std::clamp(toneB, 0.0, 100.0)));
}

// Tries both sides and measures what each really reaches, since either candidate may be the white
// or black fallback. If neither reaches the ratio, the better one wins, even against the
// background's preference: for tone 50 at ratio 7, white gives about 4.48 and black about 4.68, so
// the result is 0.
double foregroundTone(double backgroundTone, double ratio)
{
    const double lighter = lighterUnsafe(backgroundTone, ratio);
    const double darker = darkerUnsafe(backgroundTone, ratio);
    const double lighterRatio = ratioOfTones(lighter, backgroundTone);
    const double darkerRatio = ratioOfTones(darker, backgroundTone);
    if (tonePrefersLightForeground(backgroundTone)) {
        // When both sides miss the ratio and differ by less than 0.1, the preferred light side is
        // kept although black would be marginally better.
        const bool negligible
            = std::abs(lighterRatio - darkerRatio) < 0.1 && lighterRatio < ratio && darkerRatio < ratio;
        return lighterRatio >= ratio || lighterRatio >= darkerRatio || negligible ? lighter : darker;
    }
    return darkerRatio >= ratio || darkerRatio >= lighterRatio ? darker : lighter;
}

// The bounds are tested on rounded values, so a tone of 64.4 is lifted and 64.5 is not. A lifted
// colour gets tone 70 and goes through ARGB, so the chroma returned is the one the 8-bit colour
// has, not the one asked for. Other colours come back unchanged.
hct::Hct fixIfDisliked(const hct::Hct &hct)
{
    const double hue = std::round(hct.hue);
    const bool disliked = hue >= 90.0 && hue <= 111.0 && std::round(hct.chroma) > 16.0 && std::round(hct.tone) < 65.0;
    return disliked ? hct::fromArgb(hct::toArgb(hct.hue, hct.chroma, 70.0)) : hct;
}

// Walks the hue wheel from the source and picks colours at equal amounts of temperature change
// rather than at equal angles. The result has the source in the middle and its neighbours on
// either side in wheel order.
std::vector<hct::Hct> analogous(const hct::Hct &source, int count, int divisions)
{
    struct Entry {
        hct::Hct hct;
        double temperature;
    };
    // The source's chroma and tone at every whole hue, with temperatures.
    std::vector<Entry> byHue;
    // The index is the hue itself. Later lookups go modulo 360, so the entry for 360 only takes
    // part in the search for the coldest and warmest.
    byHue.reserve(361);
    for (int hue = 0; hue <= 360; ++hue) {
        const std::uint32_t argb = hct::toArgb(hue, source.chroma, source.tone);
        byHue.push_back({hct::fromArgb(argb), rawTemperature(argb)});
    }
    // The source's hue is usually fractional and so not in the table. Its own temperature is
    // included so that the range covers it.
    const double sourceTemperature = rawTemperature(hct::toArgb(source.hue, source.chroma, source.tone));
    double coldest = sourceTemperature;
    double warmest = sourceTemperature;
    for (const Entry &e : byHue) {
        coldest = std::min(coldest, e.temperature);
        warmest = std::max(warmest, e.temperature);
    }
    const double range = warmest - coldest;
    // Maps temperatures to 0..1. With a range of 0, as for a grey source, each hue gets 0.5, which
    // avoids a division by zero.
    auto relative = [&](double temperature) { return range == 0.0 ? 0.5 : (temperature - coldest) / range; };

    // A hue of 359.6 rounds to 360, and the modulo brings it back to 0.
    const int startHue = truncateSaturating<int>(std::round(source.hue)) % 360;
    const Entry &start = byHue[static_cast<std::size_t>(startHue)];
    double lastTemp = relative(start.temperature);
    double absoluteTotalTempDelta = 0.0;
    // Adds up the absolute changes round the wheel, so warming and cooling both count. The total
    // divided by the divisions is the change that separates two chosen colours.
    for (int i = 0; i < 360; ++i) {
        const double temp = relative(byHue[static_cast<std::size_t>((startHue + i) % 360)].temperature);
        absoluteTotalTempDelta += std::abs(temp - lastTemp);
        lastTemp = temp;
    }
    const double tempStep = absoluteTotalTempDelta / divisions;

    std::vector<hct::Hct> allColors{start.hct};
    const auto size = [&] { return static_cast<int>(allColors.size()); };
    double totalTempDelta = 0.0;
    lastTemp = relative(start.temperature);
    // With n colours chosen, the next is taken at the first hue where the accumulated change
    // reaches n steps. The start colour is already in the list, so the second comes after one
    // step. If the temperature never changes, the step is 0 and the first hue visited fills the
    // whole list.
    for (int hueAddend = 1; size() < divisions; ++hueAddend) {
        const Entry &entry = byHue[static_cast<std::size_t>((startHue + hueAddend) % 360)];
        const double temp = relative(entry.temperature);
        totalTempDelta += std::abs(temp - lastTemp);
        bool indexSatisfied = totalTempDelta >= size() * tempStep;
        int indexAddend = 1;
        while (indexSatisfied && size() < divisions) {
            allColors.push_back(entry.hct);
            // A single hue can jump several steps and is then repeated. Its repeat needs more than
            // the outer test would: after the second colour is added, the total must already have
            // reached 3 steps, not 2.
            indexSatisfied = totalTempDelta >= (size() + indexAddend) * tempStep;
            ++indexAddend;
        }
        lastTemp = temp;
        // After a full turn the remaining places are filled with the current colour, so the walk
        // ends even if rounding kept the total short of the last step.
        if (hueAddend + 1 > 360) {
            while (size() < divisions) {
                allColors.push_back(entry.hct);
            }
        }
    }

    // Wraps an index in either direction. The C++ remainder keeps the sign, so with 6 colours -1
    // stays -1 and needs n added to become 5.
    const auto at = [&](int index) {
        const int n = size();
        index %= n;
        return allColors[static_cast<std::size_t>(index < 0 ? index + n : index)];
    };
    std::vector<hct::Hct> answers{source};
    // The source takes one place and the rest are split, with the odd one going after it. A count
    // of 3 gives {at(-1), source, at(1)}; a count of 4 gives one colour before and two after.
    const int increaseHueCount = (count - 1) / 2;
    for (int i = 1; i <= increaseHueCount; ++i) {
        answers.insert(answers.begin(), at(-i));
    }
    const int decreaseHueCount = count - increaseHueCount - 1;
    for (int i = 1; i <= decreaseHueCount; ++i) {
        answers.push_back(at(i));
    }
    return answers;
}

} // namespace dynamic_color

namespace {

using R = DynamicRole;

bool isFidelity(const DynamicScheme &s)
{
    return s.variant == SchemeVariant::content;
}

bool isMonochrome(const DynamicScheme &s)
{
    return s.variant == SchemeVariant::monochrome;
}

// The surface that is hardest for foregrounds to stand out from: in dark schemes the lightest of
// the plain surfaces and surface containers (tone 24), in light schemes the darkest (tone 87). A
// lighter foreground in dark mode, or a darker one in light mode, that has enough contrast here
// has it on the others too.
DynamicRole highestSurface(const DynamicScheme &s)
{
    return s.isDark ? R::surfaceBright : R::surfaceDim;
}

double pick(const DynamicScheme &s, double dark, double light)
{
    return s.isDark ? dark : light;
}

// The tone in [tone, ...] (moving away from the surface) whose colour
// reaches the palette's chroma, for fidelity containers.
double findDesiredChromaByTone(double hue, double chroma, double tone, bool byDecreasingTone)
{
    // If the starting tone already reaches the chroma, it is returned as it is.
    double answer = tone;
    hct::Hct closest = hct::fromArgb(hct::toArgb(hue, chroma, tone));
    if (closest.chroma < chroma) {
        double chromaPeak = closest.chroma;
        while (closest.chroma < chroma) {
            answer += byDecreasingTone ? -1.0 : 1.0;
            const hct::Hct potential = hct::fromArgb(hct::toArgb(hue, chroma, answer));
            // Stops once the chroma falls below its peak, as further steps would lose colour, or
            // once it is within 0.4 of the target. The answer is the last tone tried, so after a
            // peak it lies just past it; closest only steers the loop.
            if (chromaPeak > potential.chroma || std::abs(potential.chroma - chroma) < 0.4) {
                break;
            }
            if (std::abs(potential.chroma - chroma) < std::abs(closest.chroma - chroma)) {
                closest = potential;
            }
            chromaPeak = std::max(chromaPeak, potential.chroma);
        }
    }
    return answer;
}

// The tone a role asks for before contrast is taken into account.
double nominalTone(DynamicRole role, const DynamicScheme &s)
{
    const bool mono = isMonochrome(s);
    const bool fidelity = isFidelity(s);
    // Reads only the scheme's own fields and never toneOf. Paired roles rely on this, because they
    // can look up their partner's nominal tone without resolving the partner.
    switch (role) {
    case R::background:
    case R::surface:
        return pick(s, 6, 98);
    case R::onBackground:
    case R::onSurface:
        return pick(s, 90, 10);
    case R::surfaceDim:
        return pick(s, 6, 87);
    case R::surfaceBright:
        return pick(s, 24, 98);
    case R::surfaceContainerLowest:
        return pick(s, 4, 100);
    case R::surfaceContainerLow:
        return pick(s, 10, 96);
    case R::surfaceContainer:
        return pick(s, 12, 94);
    case R::surfaceContainerHigh:
        return pick(s, 17, 92);
    case R::surfaceContainerHighest:
        return pick(s, 22, 90);
    case R::surfaceVariant:
        return pick(s, 30, 90);
    case R::onSurfaceVariant:
        return pick(s, 80, 30);
    case R::inverseSurface:
        return pick(s, 90, 20);
    case R::onInverseSurface:
        return pick(s, 20, 95);
    case R::outline:
        return pick(s, 60, 50);
    case R::outlineVariant:
        return pick(s, 30, 80);
    case R::shadow:
    case R::scrim:
        return 0;
    case R::surfaceTint:
        return pick(s, 80, 40);
    case R::primary:
        return mono ? pick(s, 100, 0) : pick(s, 80, 40);
    case R::onPrimary:
        return mono ? pick(s, 10, 90) : pick(s, 20, 100);
    case R::primaryContainer:
        // A fidelity container takes the source's own tone, so the source colour appears nearly
        // unchanged in either brightness.
        if (fidelity) {
            return s.sourceColorHct.tone;
        }
        return mono ? pick(s, 85, 25) : pick(s, 30, 90);
    case R::onPrimaryContainer:
        if (fidelity) {
            // The container's tone can be anything here, so a fixed tone for its text would not
            // do. This aims at 4.5 against the nominal container; resolvedTone then asks for 7
            // against the container's final tone.
            return dynamic_color::foregroundTone(nominalTone(R::primaryContainer, s), 4.5);
        }
        return mono ? pick(s, 0, 100) : pick(s, 90, 10);
    case R::inversePrimary:
        return pick(s, 40, 80);
    case R::secondary:
        return pick(s, 80, 40);
    case R::onSecondary:
        return mono ? pick(s, 10, 100) : pick(s, 20, 100);
    case R::secondaryContainer: {
        const double initial = pick(s, 30, 90);
        if (mono) {
            return pick(s, 30, 85);
        }
        if (!fidelity) {
            return initial;
        }
        // Searches away from the surface: from 90 downwards in a light scheme, from 30 upwards in
        // a dark one.
        return findDesiredChromaByTone(s.secondaryPalette.hue(), s.secondaryPalette.chroma(), initial, !s.isDark);
    }
    case R::onSecondaryContainer:
        if (!fidelity) {
            return pick(s, 90, 10);
        }
        return dynamic_color::foregroundTone(nominalTone(R::secondaryContainer, s), 4.5);
    case R::tertiary:
        return mono ? pick(s, 90, 25) : pick(s, 80, 40);
    case R::onTertiary:
        return mono ? pick(s, 10, 90) : pick(s, 20, 100);
    case R::tertiaryContainer:
        if (mono) {
            return pick(s, 60, 49);
        }
        if (!fidelity) {
            return pick(s, 30, 90);
        }
        // Only the tone is used, so a disliked tertiary moves the container to a tone of about 70
        // while its palette stays the same.
        return dynamic_color::fixIfDisliked(s.tertiaryPalette.hctAt(s.sourceColorHct.tone)).tone;
    case R::onTertiaryContainer:
        if (mono) {
            return pick(s, 0, 100);
        }
        if (!fidelity) {
            return pick(s, 90, 10);
        }
        return dynamic_color::foregroundTone(nominalTone(R::tertiaryContainer, s), 4.5);
    case R::error:
        return pick(s, 80, 40);
    case R::onError:
        return pick(s, 20, 100);
    case R::errorContainer:
        return pick(s, 30, 90);
    case R::onErrorContainer:
        return pick(s, 90, 10);
    case R::primaryFixed:
        // The fixed roles ignore the brightness, so their nominal tones are equal in light and
        // dark schemes.
        return mono ? 40 : 90;
    case R::primaryFixedDim:
        return mono ? 30 : 80;
    case R::onPrimaryFixed:
        return mono ? 100 : 10;
    case R::onPrimaryFixedVariant:
        return mono ? 90 : 30;
    case R::secondaryFixed:
        return mono ? 80 : 90;
    case R::secondaryFixedDim:
        return mono ? 70 : 80;
    case R::onSecondaryFixed:
        return 10;
    case R::onSecondaryFixedVariant:
        return mono ? 25 : 30;
    case R::tertiaryFixed:
        return mono ? 40 : 90;
    case R::tertiaryFixedDim:
        return mono ? 30 : 80;
    case R::onTertiaryFixed:
        return mono ? 100 : 10;
    case R::onTertiaryFixedVariant:
        return mono ? 90 : 30;
    }
    // Every role returns above, so only a value outside the enum gets here.
    return 50;
}

bool isBackgroundRole(DynamicRole role)
{
    switch (role) {
    case R::background:
    case R::surface:
    case R::surfaceDim:
    case R::surfaceBright:
    case R::surfaceContainerLowest:
    case R::surfaceContainerLow:
    case R::surfaceContainer:
    case R::surfaceContainerHigh:
    case R::surfaceContainerHighest:
    case R::surfaceVariant:
    case R::surfaceTint:
    case R::primary:
    case R::primaryContainer:
    case R::secondary:
    case R::secondaryContainer:
    case R::tertiary:
    case R::tertiaryContainer:
    case R::error:
    case R::errorContainer:
    case R::primaryFixed:
    case R::primaryFixedDim:
    case R::secondaryFixed:
    case R::secondaryFixedDim:
    case R::tertiaryFixed:
    case R::tertiaryFixedDim:
        return true;
    default:
        return false;
    }
}

struct Backing {
    // Empty for roles that keep their nominal tone.
    std::optional<DynamicRole> background;
    // Set for text on a fixed pair, which must be readable on both of its tones.
    std::optional<DynamicRole> secondBackground;
    /// The contrast ratio wanted against the background, at contrast level 0.
    double contrast = 1.0;
};

// These links must not form a loop, because toneOf follows them recursively: onPrimary leads to
// primary, primary to the highest surface, and that has no background. A role that led back to
// itself would recurse without end.
Backing backingOf(DynamicRole role, const DynamicScheme &s)
{
    const DynamicRole highest = highestSurface(s);
    switch (role) {
    case R::onBackground:
        return {R::background, {}, 3.0};
    case R::onSurface:
        return {highest, {}, 7.0};
    case R::onSurfaceVariant:
        return {highest, {}, 4.5};
    case R::onInverseSurface:
        return {R::inverseSurface, {}, 7.0};
    case R::outline:
        return {highest, {}, 3.0};
    case R::outlineVariant:
        return {highest, {}, 1.0};
    case R::primary:
    case R::secondary:
    case R::tertiary:
    case R::error:
        return {highest, {}, 4.5};
    // A ratio of 1 is always met, so contrast never moves these roles. The background must still
    // be given, because pairedTone reads it without a check.
    case R::primaryContainer:
    case R::secondaryContainer:
    case R::tertiaryContainer:
    case R::errorContainer:
    case R::primaryFixed:
    case R::primaryFixedDim:
    case R::secondaryFixed:
    case R::secondaryFixedDim:
    case R::tertiaryFixed:
    case R::tertiaryFixedDim:
        return {highest, {}, 1.0};
    case R::onPrimary:
        return {R::primary, {}, 7.0};
    case R::onPrimaryContainer:
        return {R::primaryContainer, {}, 7.0};
    case R::onSecondary:
        return {R::secondary, {}, 7.0};
    case R::onSecondaryContainer:
        return {R::secondaryContainer, {}, 7.0};
    case R::onTertiary:
        return {R::tertiary, {}, 7.0};
    case R::onTertiaryContainer:
        return {R::tertiaryContainer, {}, 7.0};
    case R::onError:
        return {R::error, {}, 7.0};
    case R::onErrorContainer:
        return {R::errorContainer, {}, 7.0};
    case R::inversePrimary:
        return {R::inverseSurface, {}, 4.5};
    case R::onPrimaryFixed:
        return {R::primaryFixedDim, R::primaryFixed, 7.0};
    case R::onPrimaryFixedVariant:
        return {R::primaryFixedDim, R::primaryFixed, 4.5};
    case R::onSecondaryFixed:
        return {R::secondaryFixedDim, R::secondaryFixed, 7.0};
    case R::onSecondaryFixedVariant:
        return {R::secondaryFixedDim, R::secondaryFixed, 4.5};
    case R::onTertiaryFixed:
        return {R::tertiaryFixedDim, R::tertiaryFixed, 7.0};
    case R::onTertiaryFixedVariant:
        return {R::tertiaryFixedDim, R::tertiaryFixed, 4.5};
    default:
        return {};
    }
}

// With nearer, roleA is the one closer to the surface in both brightnesses. With lighter, roleA is
// the lighter one in both, so which of the two is nearer changes with the brightness.
enum class Polarity { nearer, lighter };

// Two roles that must keep a tone distance, the first one nearer the surface
// (or, for `lighter`, the lighter one).
struct ToneDeltaPair {
    DynamicRole roleA;
    DynamicRole roleB;
    // The least distance between the two tones; a wider one is left alone.
    double delta;
    Polarity polarity;
    // Whether both tones leave the 50s together, so that they end up on the same side of that
    // band.
    bool stayTogether;
};

// Either member returns the same pair, so resolving each separately works out the same two tones.
// A new pair therefore needs a case for both roles.
std::optional<ToneDeltaPair> pairOf(DynamicRole role)
{
    switch (role) {
    case R::primary:
    case R::primaryContainer:
        return ToneDeltaPair{R::primaryContainer, R::primary, 10.0, Polarity::nearer, false};
    case R::secondary:
    case R::secondaryContainer:
        return ToneDeltaPair{R::secondaryContainer, R::secondary, 10.0, Polarity::nearer, false};
    case R::tertiary:
    case R::tertiaryContainer:
        return ToneDeltaPair{R::tertiaryContainer, R::tertiary, 10.0, Polarity::nearer, false};
    case R::error:
    case R::errorContainer:
        return ToneDeltaPair{R::errorContainer, R::error, 10.0, Polarity::nearer, false};
    case R::primaryFixed:
    case R::primaryFixedDim:
        return ToneDeltaPair{R::primaryFixed, R::primaryFixedDim, 10.0, Polarity::lighter, true};
    case R::secondaryFixed:
    case R::secondaryFixedDim:
        return ToneDeltaPair{R::secondaryFixed, R::secondaryFixedDim, 10.0, Polarity::lighter, true};
    case R::tertiaryFixed:
    case R::tertiaryFixedDim:
        return ToneDeltaPair{R::tertiaryFixed, R::tertiaryFixedDim, 10.0, Polarity::lighter, true};
    default:
        return std::nullopt;
    }
}

// A tone of a paired role, moved to keep its contrast and the pair's distance.
double pairedTone(DynamicRole role, const ToneDeltaPair &pair, const DynamicScheme &s)
{
    // Both members of a pair have the same background, which keeps their separate calculations in
    // agreement.
    const Backing backing = backingOf(role, s);
    const double bgTone = s.toneOf(*backing.background);
    // For primaryFixed (90) and primaryFixedDim (80), the nearer one is primaryFixed in a light
    // scheme and primaryFixedDim in a dark one, so primaryFixed is the lighter both times.
    const bool aIsNearer = pair.polarity == Polarity::nearer || !s.isDark;
    const DynamicRole nearer = aIsNearer ? pair.roleA : pair.roleB;
    const DynamicRole farther = aIsNearer ? pair.roleB : pair.roleA;
    // Away from the surface means lighter in a dark scheme and darker in a light one.
    const double expansionDir = s.isDark ? 1.0 : -1.0;
    const double delta = pair.delta;
    const double nContrast = backingOf(nearer, s).contrast;
    const double fContrast = backingOf(farther, s).contrast;

    // Both tones start from nominalTone. Asking toneOf for the partner would come straight back
    // here and never end.
    double nTone = nominalTone(nearer, s);
    if (dynamic_color::ratioOfTones(bgTone, nTone) < nContrast) {
        nTone = dynamic_color::foregroundTone(bgTone, nContrast);
    }
    double fTone = nominalTone(farther, s);
    if (dynamic_color::ratioOfTones(bgTone, fTone) < fContrast) {
        fTone = dynamic_color::foregroundTone(bgTone, fContrast);
    }
    // The farther tone gives way first, and the nearer one moves only if the end of the scale is
    // in the way. In a light content scheme with source tone 5, the container starts at 5 and
    // primary at 40; primary goes to 5 - 10, clamped to 0, and the container then moves to 10.
    if ((fTone - nTone) * expansionDir < delta) {
        fTone = std::clamp(nTone + delta * expansionDir, 0.0, 100.0);
        if ((fTone - nTone) * expansionDir < delta) {
            nTone = std::clamp(fTone - delta * expansionDir, 0.0, 100.0);
        }
    }
    // Tones 50..59 give poor contrast against both black and white text.
    if (50.0 <= nTone && nTone < 60.0) {
        // The nearer tone leaves the band away from the surface, and the farther one follows if it
        // is now too close. In a light scheme a container at 55 goes to 49, and a primary at 40
        // goes to 39.
        if (expansionDir > 0) {
            nTone = 60.0;
            fTone = std::max(fTone, nTone + delta * expansionDir);
        } else {
            nTone = 49.0;
            fTone = std::min(fTone, nTone + delta * expansionDir);
        }
    } else if (50.0 <= fTone && fTone < 60.0) {
        if (pair.stayTogether) {
            if (expansionDir > 0) {
                nTone = 60.0;
                fTone = std::max(fTone, nTone + delta * expansionDir);
            } else {
                nTone = 49.0;
                fTone = std::min(fTone, nTone + delta * expansionDir);
            }
        } else {
            // Only the farther tone jumps, and it jumps away from the nearer one, so the distance
            // can only grow.
            fTone = expansionDir > 0 ? 60.0 : 49.0;
        }
    }
    return role == nearer ? nTone : fTone;
}

double resolvedTone(DynamicRole role, const DynamicScheme &s)
{
    // Paired roles must branch off first, since their contrast and distance are settled together.
    if (const auto pair = pairOf(role)) {
        return pairedTone(role, *pair, s);
    }
    double answer = nominalTone(role, s);
    const Backing backing = backingOf(role, s);
    if (!backing.background) {
        return answer;
    }
    const double bgTone = s.toneOf(*backing.background);
    const double ratio = backing.contrast;
    // The nominal tone stays if its contrast is enough. The replacement is a best effort: in a
    // light tonalSpot scheme onError is 100 on error at 40, about 6.5 instead of 7, and as no
    // lighter tone exists foregroundTone returns 100 again.
    if (dynamic_color::ratioOfTones(bgTone, answer) < ratio) {
        answer = dynamic_color::foregroundTone(bgTone, ratio);
    }
    if (isBackgroundRole(role) && 50.0 <= answer && answer < 60.0) {
        answer = dynamic_color::ratioOfTones(49.0, bgTone) >= ratio ? 49.0 : 60.0;
    }
    if (!backing.secondBackground) {
        return answer;
    }
    const double bgTone2 = s.toneOf(*backing.secondBackground);
    const double upper = std::max(bgTone, bgTone2);
    const double lower = std::min(bgTone, bgTone2);
    // The steps above looked at the first background only, so the tone is now measured against
    // both.
    if (dynamic_color::ratioOfTones(upper, answer) >= ratio && dynamic_color::ratioOfTones(lower, answer) >= ratio) {
        return answer;
    }
    // A tone lighter than the lighter background, or darker than the darker one, by the full ratio
    // also clears the other background.
    const double lightOption = dynamic_color::lighterTone(upper, ratio);
    const double darkOption = dynamic_color::darkerTone(lower, ratio);
    // One background that prefers light text is enough to choose the light side, with white if
    // nothing reaches the ratio. In a monochrome scheme onPrimaryFixed must reach 7 on tone 40;
    // white gives only about 6.5, and the result is 100.
    if (dynamic_color::tonePrefersLightForeground(bgTone) || dynamic_color::tonePrefersLightForeground(bgTone2)) {
        return lightOption < 0 ? 100.0 : lightOption;
    }
    const int available = (lightOption >= 0 ? 1 : 0) + (darkOption >= 0 ? 1 : 0);
    if (available == 1) {
        return lightOption >= 0 ? lightOption : darkOption;
    }
    // With both options open the dark one is taken, and with neither, black.
    return darkOption < 0 ? 0.0 : darkOption;
}

} // namespace

// Sets the five palettes that depend on the variant and leaves the error palette and contrast
// level at their defaults. Tones are not computed here but on first use.
DynamicScheme DynamicScheme::make(std::uint32_t sourceArgb, SchemeVariant variant, bool isDark)
{
    DynamicScheme s;
    s.sourceColorArgb = sourceArgb;
    s.sourceColorHct = hct::fromArgb(sourceArgb);
    s.variant = variant;
    s.isDark = isDark;
    const double hue = s.sourceColorHct.hue;
    const double chroma = s.sourceColorHct.chroma;
    switch (variant) {
    case SchemeVariant::content:
        s.primaryPalette = TonalPalette(hue, chroma);
        // Takes off 32, but never more than half: chroma 80 gives 48, chroma 48 gives 24. The two
        // rules meet at 64.
        s.secondaryPalette = TonalPalette(hue, std::max(chroma - 32.0, chroma * 0.5));
        {
            // The analogous colour one temperature step away, made likeable.
            const hct::Hct t = dynamic_color::fixIfDisliked(dynamic_color::analogous(s.sourceColorHct, 3, 6)[2]);
            // With a count of 3 the source is at index 1, so index 2 is the first colour after it
            // round the wheel.
            s.tertiaryPalette = TonalPalette::fromArgb(hct::toArgb(t.hue, t.chroma, t.tone));
        }
        // Leaves a trace of the source in the greys: chroma 48 gives 6 here and 10 for the variant
        // palette.
        s.neutralPalette = TonalPalette(hue, chroma / 8.0);
        s.neutralVariantPalette = TonalPalette(hue, chroma / 8.0 + 4.0);
        break;
    case SchemeVariant::tonalSpot:
        s.primaryPalette = TonalPalette(hue, 36.0);
        s.secondaryPalette = TonalPalette(hue, 16.0);
        // The sum can pass 360, for example 330 + 60, so it goes through sanitizeDegrees.
        s.tertiaryPalette = TonalPalette(hct::sanitizeDegrees(hue + 60.0), 24.0);
        s.neutralPalette = TonalPalette(hue, 6.0);
        s.neutralVariantPalette = TonalPalette(hue, 8.0);
        break;
    case SchemeVariant::monochrome:
        s.primaryPalette = TonalPalette(hue, 0.0);
        s.secondaryPalette = TonalPalette(hue, 0.0);
        s.tertiaryPalette = TonalPalette(hue, 0.0);
        s.neutralPalette = TonalPalette(hue, 0.0);
        s.neutralVariantPalette = TonalPalette(hue, 0.0);
        break;
    }
    return s;
}

DynamicScheme DynamicScheme::withDark(bool dark) const
{
    DynamicScheme s = *this;
    s.isDark = dark;
    // Copying the scheme copies only the pointer to the cache. Without a new one, both
    // brightnesses would share tones, and whichever resolved a role first would set it for the
    // other.
    s.toneCache = std::make_shared<std::array<std::optional<double>, roleCount>>();
    return s;
}

// Returns a reference into this scheme, so it must not outlive it. Roles not listed, such as the
// surfaces and their text, fall to the neutral palette, and so would a new role without a case.
const TonalPalette &DynamicScheme::paletteOf(DynamicRole role) const
{
    switch (role) {
    case R::primary:
    case R::onPrimary:
    case R::primaryContainer:
    case R::onPrimaryContainer:
    case R::primaryFixed:
    case R::primaryFixedDim:
    case R::onPrimaryFixed:
    case R::onPrimaryFixedVariant:
    case R::inversePrimary:
    case R::surfaceTint:
        return primaryPalette;
    case R::secondary:
    case R::onSecondary:
    case R::secondaryContainer:
    case R::onSecondaryContainer:
    case R::secondaryFixed:
    case R::secondaryFixedDim:
    case R::onSecondaryFixed:
    case R::onSecondaryFixedVariant:
        return secondaryPalette;
    case R::tertiary:
    case R::onTertiary:
    case R::tertiaryContainer:
    case R::onTertiaryContainer:
    case R::tertiaryFixed:
    case R::tertiaryFixedDim:
    case R::onTertiaryFixed:
    case R::onTertiaryFixedVariant:
        return tertiaryPalette;
    case R::error:
    case R::onError:
    case R::errorContainer:
    case R::onErrorContainer:
        return errorPalette;
    case R::surfaceVariant:
    case R::onSurfaceVariant:
    case R::outline:
    case R::outlineVariant:
        return neutralVariantPalette;
    default:
        return neutralPalette;
    }
}

double DynamicScheme::toneOf(DynamicRole role) const
{
    // The role's enum value is the index, and the array size comes from surfaceTint, so that must
    // remain the last role. The reference stays valid while resolvedTone fills other slots,
    // because a std::array never moves its elements.
    std::optional<double> &slot = (*toneCache)[static_cast<std::size_t>(role)];
    if (!slot) {
        // Writes to the cache although the method is const. Plain copies of the scheme share that
        // cache, so a change to one copy's fields does not refresh tones already resolved.
        slot = resolvedTone(role, *this);
    }
    return *slot;
}

std::uint32_t DynamicScheme::argbOf(DynamicRole role) const
{
    return paletteOf(role).tone(toneOf(role));
}

} // namespace tovrin
