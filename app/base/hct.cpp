/*
 * Converts between 8-bit sRGB, CAM16 hue and chroma, and L*. Reading a colour goes from ARGB to
 * linear channels in 0..100, then to XYZ and through the CAM16 model. Going back, toArgb tries a
 * Newton solve first and, when that gives 0, bisects along the surface of the RGB cube; near-grey
 * and extreme tones skip both. The viewing conditions and the solver tables are local statics
 * built on first use, the tables from the conditions, so both directions work with the same
 * constants.
 */
#include "base/hct.h"

#include "base/number_cast.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace tovrin::hct {

namespace {

using Vec3 = std::array<double, 3>;
using Mat3 = std::array<Vec3, 3>;

// Works on linear channels in 0..100. Each row sums to that axis of whitePointD65 divided by 100,
// so (100, 100, 100) lands on the white point.
constexpr Mat3 srgbToXyz{
    {{0.41233895, 0.35762064, 0.18051042}, {0.2126, 0.7152, 0.0722}, {0.01932141, 0.11916382, 0.95034478}}};
constexpr Mat3 xyzToSrgb{{{3.2413774792388685, -1.5376652402851851, -0.49885366846268053},
    {-0.9691452513005321, 1.8758853451067872, 0.04156585616912061},
    {0.05562093689691305, -0.20395524564742123, 1.0571799111220335}}};
constexpr Mat3 xyzToCam16Rgb{
    {{0.401288, 0.650173, -0.051461}, {-0.250268, 1.204414, 0.045854}, {-0.002079, 0.048952, 0.953127}}};
constexpr Mat3 cam16RgbToXyz{
    {{1.8620678, -1.0112547, 0.14918678}, {0.38752654, 0.62144744, -0.00897398}, {-0.0158415, -0.03412294, 1.0499644}}};
constexpr Vec3 whitePointD65{95.047, 100.0, 108.883};

Vec3 multiply(const Mat3 &m, const Vec3 &v)
{
    return {m[0][0] * v[0] + m[0][1] * v[1] + m[0][2] * v[2], m[1][0] * v[0] + m[1][1] * v[1] + m[1][2] * v[2],
        m[2][0] * v[0] + m[2][1] * v[1] + m[2][2] * v[2]};
}

double signum(double v)
{
    return v < 0 ? -1.0 : (v > 0 ? 1.0 : 0.0);
}

// The cube root and the straight line meet at e: kappa * e is 8, so the line gives 24 / 116 =
// 0.2069, the same as cbrt(e). labInvF must keep the same two constants, or the round trip breaks
// near black.
double labF(double t)
{
    constexpr double e = 216.0 / 24389.0;
    constexpr double kappa = 24389.0 / 27.0;
    return t > e ? std::cbrt(t) : (kappa * t + 16.0) / 116.0;
}

double labInvF(double ft)
{
    constexpr double e = 216.0 / 24389.0;
    constexpr double kappa = 24389.0 / 27.0;
    const double ft3 = ft * ft * ft;
    // Tests the cube rather than ft itself, so the branch switches at the same point as in labF.
    return ft3 > e ? ft3 : (116.0 * ft - 16.0) / kappa;
}

// 8-bit channel to linear 0..100.
double linearized(int channel)
{
    const double n = channel / 255.0;
    // Channel 10 (0.0392) still takes the straight part and 11 (0.0431) the power curve; 255 comes
    // out as 100.
    return n <= 0.040449936 ? n / 12.92 * 100.0 : std::pow((n + 0.055) / 1.055, 2.4) * 100.0;
}

// Linear 0..100 to an 8-bit channel.
int delinearized(double linear)
{
    const double n = linear / 100.0;
    // A negative input takes the straight branch, so pow does not see a negative base.
    const double d = n <= 0.0031308 ? n * 12.92 : 1.055 * std::pow(n, 1.0 / 2.4) - 0.055;
    // The solver accepts channels up to 100.01, and tones beyond 0..100 arrive through
    // argbFromLstar; without the clamp such values would spill into the neighbouring channel when
    // packed.
    return std::clamp(static_cast<int>(std::lround(d * 255.0)), 0, 255);
}

std::uint32_t argbFromLinear(const Vec3 &linear)
{
    const auto r = static_cast<std::uint32_t>(delinearized(linear[0]));
    const auto g = static_cast<std::uint32_t>(delinearized(linear[1]));
    const auto b = static_cast<std::uint32_t>(delinearized(linear[2]));
    // Alpha is fixed at FF, so a packed colour cannot be 0. findResultByJ relies on this to use 0
    // for "no result".
    return 0xFF000000u | (r << 16) | (g << 8) | b;
}

// The alpha byte is dropped: a translucent colour is measured as if it were opaque.
Vec3 linearFromArgb(std::uint32_t argb)
{
    return {linearized(static_cast<int>((argb >> 16) & 0xFF)), linearized(static_cast<int>((argb >> 8) & 0xFF)),
        linearized(static_cast<int>(argb & 0xFF))};
}

// The standard viewing conditions: D65 white, an adapting luminance of
// 200/pi * Y(L*=50)/100, a mid-grey background and an average surround.
struct ViewingConditions {
    // make() fills the fields by position, so its list must follow this order, with rgbD last.
    double n, aw, nbb, ncb, c, nc, fl, flRoot, z;
    Vec3 rgbD;

    static const ViewingConditions &standard()
    {
        static const ViewingConditions vc = make();
        return vc;
    }

private:
    static ViewingConditions make()
    {
        const double adaptingLuminance = 200.0 / std::numbers::pi * yFromLstar(50.0) / 100.0;
        const double backgroundLstar = 50.0;
        const double surround = 2.0;
        const Vec3 white = multiply(xyzToCam16Rgb, whitePointD65);
        // A surround of 2.0 makes f 1.0, so the first branch below is taken and c becomes 0.69.
        const double f = 0.8 + surround / 10.0;
        const double c
            = f >= 0.9 ? 0.59 + (0.69 - 0.59) * ((f - 0.9) * 10.0) : 0.525 + (0.59 - 0.525) * ((f - 0.8) * 10.0);
        double d = f * (1.0 - (1.0 / 3.6) * std::exp((-adaptingLuminance - 42.0) / 92.0));
        d = std::clamp(d, 0.0, 1.0);
        // Blends between no adaptation (factor 1 when d is 0) and full adaptation to the white
        // point (100 / white when d is 1); d is about 0.85 here.
        const Vec3 rgbD{
            d * (100.0 / white[0]) + 1.0 - d, d * (100.0 / white[1]) + 1.0 - d, d * (100.0 / white[2]) + 1.0 - d};
        const double k = 1.0 / (5.0 * adaptingLuminance + 1.0);
        const double k4 = k * k * k * k;
        const double k4F = 1.0 - k4;
        const double fl = k4 * adaptingLuminance + 0.1 * k4F * k4F * std::cbrt(5.0 * adaptingLuminance);
        const double n = yFromLstar(backgroundLstar) / whitePointD65[1];
        const double z = 1.48 + std::sqrt(n);
        const double nbb = 0.725 / std::pow(n, 0.2);
        // Compresses the white point just as cam16FromXyz compresses a colour, so aw is the
        // response of white and white itself gets j = 100.
        Vec3 rgbA{};
        for (int i = 0; i < 3; ++i) {
            const double factor = std::pow(fl * rgbD[i] * white[i] / 100.0, 0.42);
            rgbA[i] = 400.0 * factor / (factor + 27.13);
        }
        const double aw = (2.0 * rgbA[0] + rgbA[1] + 0.05 * rgbA[2]) * nbb;
        return ViewingConditions{n, aw, nbb, nbb, c, f, fl, std::pow(fl, 0.25), z, rgbD};
    }
};

// Hue is in degrees. The j value is CAM16 lightness, not the L* that Hct carries as tone.
struct Cam16 {
    double hue;
    double chroma;
    double j;
};

Cam16 cam16FromXyz(const Vec3 &xyz)
{
    const ViewingConditions &vc = ViewingConditions::standard();
    const Vec3 rgbC = multiply(xyzToCam16Rgb, xyz);
    Vec3 rgbA{};
    for (int i = 0; i < 3; ++i) {
        const double d = vc.rgbD[i] * rgbC[i];
        // The magnitude is compressed and the sign put back afterwards, because pow gives NaN for
        // a negative base with a fractional exponent.
        const double af = std::pow(vc.fl * std::abs(d) / 100.0, 0.42);
        rgbA[i] = signum(d) * 400.0 * af / (af + 27.13);
    }
    const double a = (11.0 * rgbA[0] + -12.0 * rgbA[1] + rgbA[2]) / 11.0;
    const double b = (rgbA[0] + rgbA[1] - 2.0 * rgbA[2]) / 9.0;
    const double u = (20.0 * rgbA[0] + 20.0 * rgbA[1] + 21.0 * rgbA[2]) / 20.0;
    const double p2 = (40.0 * rgbA[0] + 20.0 * rgbA[1] + rgbA[2]) / 20.0;
    const double hue = sanitizeDegrees(std::atan2(b, a) * 180.0 / std::numbers::pi);
    const double ac = p2 * vc.nbb;
    const double j = 100.0 * std::pow(ac / vc.aw, vc.c * vc.z);
    // The cosine repeats every 360 degrees, so this shift does not change eHue; findResultByJ can
    // use the same formula on the unshifted angle.
    const double huePrime = hue < 20.14 ? hue + 360.0 : hue;
    const double eHue = 0.25 * (std::cos(huePrime * std::numbers::pi / 180.0 + 2.0) + 3.8);
    const double p1 = 50000.0 / 13.0 * eHue * vc.nc * vc.ncb;
    // For black, u is 0 and the 0.305 keeps the divisor above zero, so t and the chroma come out
    // as 0.
    const double t = p1 * std::hypot(a, b) / (u + 0.305);
    // findResultByJ undoes this with tInnerCoeff and the power 1 / 0.9, so the constants in both
    // places must change together.
    const double alpha = std::pow(t, 0.9) * std::pow(1.64 - std::pow(0.29, vc.n), 0.73);
    return Cam16{hue, alpha * std::sqrt(j / 100.0), j};
}

double relativeLuminance(const Vec3 &linear)
{
    return srgbToXyz[1][0] * linear[0] + srgbToXyz[1][1] * linear[1] + srgbToXyz[1][2] * linear[2];
}

// The luminance weights add up to 1, so three equal linear channels of y have luminance y. L* 50
// gives y = 18.42, channel 119 and the colour 0xFF777777.
std::uint32_t argbFromLstar(double lstar)
{
    const double y = yFromLstar(lstar);
    const int channel = delinearized(y);
    const auto c = static_cast<std::uint32_t>(channel);
    return 0xFF000000u | (c << 16) | (c << 8) | c;
}

// Solving HCT to sRGB. CAM16 can be inverted in closed form for a given J,
// so the solver runs a few Newton steps on J to hit the wanted luminance.
// When that colour lies outside sRGB, the answer is on the gamut's surface:
// the plane of constant luminance cuts the RGB cube in a polygon, and the
// point of that polygon with the wanted hue is found by bisection, stepping
// along the planes where an 8-bit channel changes so the result is exact.
struct SolverTables {
    // Goes from linear RGB straight to discounted CAM16 RGB, already multiplied by fl / 100, so
    // chromaticAdaptation needs no viewing conditions.
    Mat3 scaledDiscountFromLinrgb{};
    Mat3 linrgbFromScaledDiscount{};
    // Linear values halfway between neighbouring 8-bit levels: entry i separates channel i from i
    // + 1, so 256 levels need 255 entries.
    std::array<double, 255> criticalPlanes{};

    static const SolverTables &get()
    {
        static const SolverTables tables = make();
        return tables;
    }

private:
    static Mat3 product(const Mat3 &a, const Mat3 &b)
    {
        Mat3 m{};
        for (int i = 0; i < 3; ++i) {
            for (int j = 0; j < 3; ++j) {
                // The product applies b first and a second, which is how make() passes through
                // XYZ.
                m[i][j] = a[i][0] * b[0][j] + a[i][1] * b[1][j] + a[i][2] * b[2][j];
            }
        }
        return m;
    }

    static Mat3 inverse(const Mat3 &m)
    {
        // Cofactors over the determinant, so m must be invertible.
        const double det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1])
            - m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) + m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
        Mat3 r{};
        r[0][0] = (m[1][1] * m[2][2] - m[1][2] * m[2][1]) / det;
        r[0][1] = (m[0][2] * m[2][1] - m[0][1] * m[2][2]) / det;
        r[0][2] = (m[0][1] * m[1][2] - m[0][2] * m[1][1]) / det;
        r[1][0] = (m[1][2] * m[2][0] - m[1][0] * m[2][2]) / det;
        r[1][1] = (m[0][0] * m[2][2] - m[0][2] * m[2][0]) / det;
        r[1][2] = (m[0][2] * m[1][0] - m[0][0] * m[1][2]) / det;
        r[2][0] = (m[1][0] * m[2][1] - m[1][1] * m[2][0]) / det;
        r[2][1] = (m[0][1] * m[2][0] - m[0][0] * m[2][1]) / det;
        r[2][2] = (m[0][0] * m[1][1] - m[0][1] * m[1][0]) / det;
        return r;
    }

    static SolverTables make()
    {
        const ViewingConditions &vc = ViewingConditions::standard();
        SolverTables t;
        t.scaledDiscountFromLinrgb = product(xyzToCam16Rgb, srgbToXyz);
        for (int i = 0; i < 3; ++i) {
            for (double &v : t.scaledDiscountFromLinrgb[i]) {
                v *= vc.rgbD[i] * vc.fl / 100.0;
            }
        }
        // Inverted after the scaling, so that the inverse undoes the discount and fl as well.
        t.linrgbFromScaledDiscount = inverse(t.scaledDiscountFromLinrgb);
        for (std::size_t i = 0; i < t.criticalPlanes.size(); ++i) {
            t.criticalPlanes[i] = linearized((static_cast<double>(i) + 0.5) / 255.0);
        }
        return t;
    }

    // Takes a fraction in 0..1, unlike the function of the same name outside, whose int parameter
    // would cut (i + 0.5) / 255 down to 0.
    static double linearized(double n)
    {
        return n <= 0.040449936 ? n / 12.92 * 100.0 : std::pow((n + 0.055) / 1.055, 2.4) * 100.0;
    }
};

// Must stay equal to the middle row of srgbToXyz, or solved colours would measure a different tone
// from the one asked for.
constexpr Vec3 yFromLinrgb{0.2126, 0.7152, 0.0722};

// fmod keeps the sign of its first argument, so four full turns are added beforehand: -pi / 2
// becomes 3 pi / 2.
double sanitizeRadians(double angle)
{
    return std::fmod(angle + std::numbers::pi * 8.0, std::numbers::pi * 2.0);
}

// Neither rounded nor clamped, unlike delinearized: bisectToLimit needs the fraction to tell on
// which side of a critical plane a value lies.
double trueDelinearized(double linear)
{
    const double n = linear / 100.0;
    const double d = n <= 0.0031308 ? n * 12.92 : 1.055 * std::pow(n, 1.0 / 2.4) - 0.055;
    return d * 255.0;
}

double chromaticAdaptation(double component)
{
    const double af = std::pow(std::abs(component), 0.42);
    return signum(component) * 400.0 * af / (af + 27.13);
}

double inverseChromaticAdaptation(double adapted)
{
    const double adaptedAbs = std::abs(adapted);
    const double base = std::max(0.0, 27.13 * adaptedAbs / (400.0 - adaptedAbs));
    return signum(adapted) * std::pow(base, 1.0 / 0.42);
}

// CAM16 hue (radians) of a linear RGB colour.
double hueOf(const Vec3 &linrgb)
{
    const Vec3 sd = multiply(SolverTables::get().scaledDiscountFromLinrgb, linrgb);
    const double rA = chromaticAdaptation(sd[0]);
    const double gA = chromaticAdaptation(sd[1]);
    const double bA = chromaticAdaptation(sd[2]);
    const double a = (11.0 * rA + -12.0 * gA + bA) / 11.0;
    const double b = (rA + gA - 2.0 * bA) / 9.0;
    // Left in -pi..pi; the callers compare hues through areInCyclicOrder, which folds the
    // differences.
    return std::atan2(b, a);
}

// True when, turning upwards from a, b is met before c. For 350, 10 and 30 degrees the distances
// are 20 and 40, so it holds across the wrap; when b equals c it is false.
bool areInCyclicOrder(double a, double b, double c)
{
    return sanitizeRadians(b - a) < sanitizeRadians(c - a);
}

// Slides along the line from source to target until the given axis equals coordinate. When both
// ends have the same luminance, so has the result, since luminance is linear in the channels. The
// ends must differ on that axis, or the divisor is zero.
Vec3 setCoordinate(const Vec3 &source, double coordinate, const Vec3 &target, int axis)
{
    const double t = (coordinate - source[axis]) / (target[axis] - source[axis]);
    return {source[0] + (target[0] - source[0]) * t, source[1] + (target[1] - source[1]) * t,
        source[2] + (target[2] - source[2]) * t};
}

bool isBounded(double x)
{
    return x >= 0.0 && x <= 100.0;
}

// The nth of the twelve edges of the RGB cube met by the plane of luminance
// y, or {-1, -1, -1} when that edge does not meet it.
Vec3 nthVertex(double y, int n)
{
    const double kR = yFromLinrgb[0];
    const double kG = yFromLinrgb[1];
    const double kB = yFromLinrgb[2];
    // In each group of four edges, the two fixed channels take the pairs (0, 0), (0, 100), (100,
    // 0) and (100, 100).
    const double coordA = n % 4 <= 1 ? 0.0 : 100.0;
    const double coordB = n % 2 == 0 ? 0.0 : 100.0;
    if (n < 4) {
        const double r = (y - coordA * kG - coordB * kB) / kR;
        return isBounded(r) ? Vec3{r, coordA, coordB} : Vec3{-1.0, -1.0, -1.0};
    }
    if (n < 8) {
        // For y = 50 and n = 5, red is 100 and blue 0, so g = (50 - 21.26) / 0.7152 = 40.18, which
        // lies on the edge.
        const double g = (y - coordB * kR - coordA * kB) / kG;
        return isBounded(g) ? Vec3{coordB, g, coordA} : Vec3{-1.0, -1.0, -1.0};
    }
    const double b = (y - coordA * kR - coordB * kG) / kB;
    return isBounded(b) ? Vec3{coordA, coordB, b} : Vec3{-1.0, -1.0, -1.0};
}

// Finds two vertices of the luminance polygon whose hues enclose targetHue. Vertices arrive in
// edge order, not hue order, so one that falls inside the current arc replaces an end of it and
// one outside is ignored.
std::array<Vec3, 2> bisectToSegment(double y, double targetHue)
{
    Vec3 left{-1.0, -1.0, -1.0};
    Vec3 right = left;
    double leftHue = 0.0;
    double rightHue = 0.0;
    bool initialized = false;
    bool uncut = true;
    for (int n = 0; n < 12; ++n) {
        const Vec3 mid = nthVertex(y, n);
        if (mid[0] < 0) {
            continue;
        }
        const double midHue = hueOf(mid);
        if (!initialized) {
            left = mid;
            right = mid;
            leftHue = midHue;
            rightHue = midHue;
            initialized = true;
            continue;
        }
        // After the first vertex both ends are the same and the cyclic test would reject all
        // others; uncut lets the second one through to split the circle.
        if (uncut || areInCyclicOrder(leftHue, midHue, rightHue)) {
            uncut = false;
            // The arc from left up to right has to keep holding the target, so mid replaces the
            // end on the far side of it.
            if (areInCyclicOrder(leftHue, targetHue, midHue)) {
                right = mid;
                rightHue = midHue;
            } else {
                left = mid;
                leftHue = midHue;
            }
        }
    }
    return {left, right};
}

// Narrows the segment on red, green and blue in turn, each axis starting from the ends the
// previous one left. leftHue must therefore move whenever left does.
Vec3 bisectToLimit(double y, double targetHue)
{
    const auto &planes = SolverTables::get().criticalPlanes;
    auto [left, right] = bisectToSegment(y, targetHue);
    double leftHue = hueOf(left);
    for (int axis = 0; axis < 3; ++axis) {
        if (left[axis] == right[axis]) {
            continue;
        }
        int lPlane = 0;
        int rPlane = 0;
        if (left[axis] < right[axis]) {
            // Plane i sits at channel value i + 0.5, hence the 0.5. The ends are rounded outwards:
            // 10.2 and 20.7 give planes 9 and 21, at 9.5 and 21.5, which enclose both.
            lPlane = truncateSaturating<int>(std::floor(trueDelinearized(left[axis]) - 0.5));
            rPlane = truncateSaturating<int>(std::ceil(trueDelinearized(right[axis]) - 0.5));
        } else {
            lPlane = truncateSaturating<int>(std::ceil(trueDelinearized(left[axis]) - 0.5));
            rPlane = truncateSaturating<int>(std::floor(trueDelinearized(right[axis]) - 0.5));
        }
        // The planes start at most 256 apart (-1 to 255), so eight halvings are enough to make
        // them neighbours.
        for (int i = 0; i < 8 && std::abs(rPlane - lPlane) > 1; ++i) {
            const int mPlane = truncateSaturating<int>(std::floor((lPlane + rPlane) / 2.0));
            const double coordinate = planes[static_cast<std::size_t>(std::clamp(mPlane, 0, 254))];
            const Vec3 mid = setCoordinate(left, coordinate, right, axis);
            const double midHue = hueOf(mid);
            if (areInCyclicOrder(leftHue, targetHue, midHue)) {
                right = mid;
                rPlane = mPlane;
            } else {
                left = mid;
                leftHue = midHue;
                lPlane = mPlane;
            }
        }
    }
    return {(left[0] + right[0]) / 2.0, (left[1] + right[1]) / 2.0, (left[2] + right[2]) / 2.0};
}

// The in-gamut colour of this hue, chroma and luminance, or 0 when there is
// none (the caller then takes the gamut's edge).
std::uint32_t findResultByJ(double hueRadians, double chroma, double y)
{
    const ViewingConditions &vc = ViewingConditions::standard();
    // The first guess takes luminance to grow with the square of j, as the Newton step does: y =
    // 100 starts at 110, y = 18.42 near 47.
    double j = std::sqrt(y) * 11.0;
    const double tInnerCoeff = 1.0 / std::pow(1.64 - std::pow(0.29, vc.n), 0.73);
    const double eHue = 0.25 * (std::cos(hueRadians + 2.0) + 3.8);
    const double p1 = eHue * (50000.0 / 13.0) * vc.nc * vc.ncb;
    const double hSin = std::sin(hueRadians);
    const double hCos = std::cos(hueRadians);
    for (int round = 0; round < 5; ++round) {
        const double jNormalized = j / 100.0;
        const double alpha = (chroma == 0.0 || j == 0.0) ? 0.0 : chroma / std::sqrt(jNormalized);
        const double t = std::pow(alpha * tInnerCoeff, 1.0 / 0.9);
        const double ac = vc.aw * std::pow(jNormalized, 1.0 / vc.c / vc.z);
        const double p2 = ac / vc.nbb;
        // Length of the (a, b) vector along the wanted hue, obtained by solving the formula for t
        // in cam16FromXyz.
        const double gamma = 23.0 * (p2 + 0.305) * t / (23.0 * p1 + 11.0 * t * hCos + 108.0 * t * hSin);
        const double a = gamma * hCos;
        const double b = gamma * hSin;
        // Inverts the sums for p2, a and b in cam16FromXyz. With a and b at 0, all three responses
        // equal 460 * p2 / 1403, which is p2 / 3.05.
        const double rA = (460.0 * p2 + 451.0 * a + 288.0 * b) / 1403.0;
        const double gA = (460.0 * p2 - 891.0 * a - 261.0 * b) / 1403.0;
        const double bA = (460.0 * p2 - 220.0 * a - 6300.0 * b) / 1403.0;
        const Vec3 scaled{
            inverseChromaticAdaptation(rA), inverseChromaticAdaptation(gA), inverseChromaticAdaptation(bA)};
        const Vec3 linrgb = multiply(SolverTables::get().linrgbFromScaledDiscount, scaled);
        // A negative channel ends the search in whichever round it appears; the upper limit is
        // tested only on the round that is accepted.
        if (linrgb[0] < 0 || linrgb[1] < 0 || linrgb[2] < 0) {
            return 0;
        }
        // If y is 18 and this gives 20 at j = 50, the step below moves j to 50 - 2 * 50 / 40 =
        // 47.5.
        const double fnj = yFromLinrgb[0] * linrgb[0] + yFromLinrgb[1] * linrgb[1] + yFromLinrgb[2] * linrgb[2];
        if (fnj <= 0) {
            return 0;
        }
        // The fifth round is accepted whatever error remains, so the loop does not run out without
        // a return.
        if (round == 4 || std::abs(fnj - y) < 0.002) {
            if (linrgb[0] > 100.01 || linrgb[1] > 100.01 || linrgb[2] > 100.01) {
                return 0;
            }
            return argbFromLinear(linrgb);
        }
        // Newton's step, with the derivative taken as 2 fn(j) / j.
        j = j - (fnj - y) * j / (2.0 * fnj);
    }
    return 0;
}

} // namespace

// fmod keeps the sign, so negative angles need one more turn: 725 gives 5, and -30 gives 330.
double sanitizeDegrees(double degrees)
{
    degrees = std::fmod(degrees, 360.0);
    return degrees < 0 ? degrees + 360.0 : degrees;
}

double yFromLstar(double lstar)
{
    return 100.0 * labInvF((lstar + 16.0) / 116.0);
}

double lstarFromY(double y)
{
    return labF(y / 100.0) * 116.0 - 16.0;
}

// Each axis is divided by its white value, so white gives l = 100 with a and b at about 0.
Lab labFromArgb(std::uint32_t argb)
{
    const Vec3 xyz = multiply(srgbToXyz, linearFromArgb(argb));
    const double fx = labF(xyz[0] / whitePointD65[0]);
    const double fy = labF(xyz[1] / whitePointD65[1]);
    const double fz = labF(xyz[2] / whitePointD65[2]);
    return Lab{116.0 * fy - 16.0, 500.0 * (fx - fy), 200.0 * (fy - fz)};
}

Hct fromArgb(std::uint32_t argb)
{
    const Vec3 xyz = multiply(srgbToXyz, linearFromArgb(argb));
    const Cam16 cam = cam16FromXyz(xyz);
    // Tone comes from Y and not from cam.j, because toArgb solves for the luminance of the tone.
    return Hct{cam.hue, cam.chroma, lstarFromY(xyz[1])};
}

double lstarFromArgb(std::uint32_t argb)
{
    return lstarFromY(relativeLuminance(linearFromArgb(argb)));
}

std::uint32_t toArgb(double hue, double chroma, double tone)
{
    // Keeps y strictly between 0 and 100 for the solver. Tones beyond the range end as black or
    // white through the clamp in delinearized.
    if (chroma < 0.0001 || tone < 0.0001 || tone > 99.9999) {
        return argbFromLstar(tone);
    }
    const double hueRadians = sanitizeDegrees(hue) / 180.0 * std::numbers::pi;
    const double y = yFromLstar(tone);
    const std::uint32_t exact = findResultByJ(hueRadians, chroma, y);
    if (exact != 0) {
        return exact;
    }
    // Chroma is not passed on: hue and luminance alone fix the point on the cube's surface.
    return argbFromLinear(bisectToLimit(y, hueRadians));
}

// Keeps the seed's hue and chroma and replaces its tone; the seed is measured again on each call.
std::uint32_t paletteTone(std::uint32_t seedArgb, double tone)
{
    const Hct seed = fromArgb(seedArgb);
    return toArgb(seed.hue, seed.chroma, tone);
}

} // namespace tovrin::hct
