#include "base/hct.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace tovrin::hct {

namespace {

using Vec3 = std::array<double, 3>;
using Mat3 = std::array<Vec3, 3>;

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

double sanitizeDegrees(double degrees)
{
    degrees = std::fmod(degrees, 360.0);
    return degrees < 0 ? degrees + 360.0 : degrees;
}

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
    return ft3 > e ? ft3 : (116.0 * ft - 16.0) / kappa;
}

double yFromLstar(double lstar)
{
    return 100.0 * labInvF((lstar + 16.0) / 116.0);
}

double lstarFromY(double y)
{
    return labF(y / 100.0) * 116.0 - 16.0;
}

// 8-bit channel to linear 0..100.
double linearized(int channel)
{
    const double n = channel / 255.0;
    return n <= 0.040449936 ? n / 12.92 * 100.0 : std::pow((n + 0.055) / 1.055, 2.4) * 100.0;
}

// Linear 0..100 to an 8-bit channel.
int delinearized(double linear)
{
    const double n = linear / 100.0;
    const double d = n <= 0.0031308 ? n * 12.92 : 1.055 * std::pow(n, 1.0 / 2.4) - 0.055;
    return std::clamp(static_cast<int>(std::lround(d * 255.0)), 0, 255);
}

std::uint32_t argbFromLinear(const Vec3 &linear)
{
    const auto r = static_cast<std::uint32_t>(delinearized(linear[0]));
    const auto g = static_cast<std::uint32_t>(delinearized(linear[1]));
    const auto b = static_cast<std::uint32_t>(delinearized(linear[2]));
    return 0xFF000000u | (r << 16) | (g << 8) | b;
}

Vec3 linearFromArgb(std::uint32_t argb)
{
    return {linearized(static_cast<int>((argb >> 16) & 0xFF)), linearized(static_cast<int>((argb >> 8) & 0xFF)),
        linearized(static_cast<int>(argb & 0xFF))};
}

// The standard viewing conditions: D65 white, an adapting luminance of
// 200/pi * Y(L*=50)/100, a mid-grey background and an average surround.
struct ViewingConditions {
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
        const double f = 0.8 + surround / 10.0;
        const double c
            = f >= 0.9 ? 0.59 + (0.69 - 0.59) * ((f - 0.9) * 10.0) : 0.525 + (0.59 - 0.525) * ((f - 0.8) * 10.0);
        double d = f * (1.0 - (1.0 / 3.6) * std::exp((-adaptingLuminance - 42.0) / 92.0));
        d = std::clamp(d, 0.0, 1.0);
        const Vec3 rgbD{
            d * (100.0 / white[0]) + 1.0 - d, d * (100.0 / white[1]) + 1.0 - d, d * (100.0 / white[2]) + 1.0 - d};
        const double k = 1.0 / (5.0 * adaptingLuminance + 1.0);
        const double k4 = k * k * k * k;
        const double k4F = 1.0 - k4;
        const double fl = k4 * adaptingLuminance + 0.1 * k4F * k4F * std::cbrt(5.0 * adaptingLuminance);
        const double n = yFromLstar(backgroundLstar) / whitePointD65[1];
        const double z = 1.48 + std::sqrt(n);
        const double nbb = 0.725 / std::pow(n, 0.2);
        Vec3 rgbA{};
        for (int i = 0; i < 3; ++i) {
            const double factor = std::pow(fl * rgbD[i] * white[i] / 100.0, 0.42);
            rgbA[i] = 400.0 * factor / (factor + 27.13);
        }
        const double aw = (2.0 * rgbA[0] + rgbA[1] + 0.05 * rgbA[2]) * nbb;
        return ViewingConditions{n, aw, nbb, nbb, c, f, fl, std::pow(fl, 0.25), z, rgbD};
    }
};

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
    const double huePrime = hue < 20.14 ? hue + 360.0 : hue;
    const double eHue = 0.25 * (std::cos(huePrime * std::numbers::pi / 180.0 + 2.0) + 3.8);
    const double p1 = 50000.0 / 13.0 * eHue * vc.nc * vc.ncb;
    const double t = p1 * std::hypot(a, b) / (u + 0.305);
    const double alpha = std::pow(t, 0.9) * std::pow(1.64 - std::pow(0.29, vc.n), 0.73);
    return Cam16{hue, alpha * std::sqrt(j / 100.0), j};
}

// Linear sRGB (0..100, possibly outside the gamut) of CAM16 J, C, h.
Vec3 linearFromJch(double j, double chroma, double hue)
{
    const ViewingConditions &vc = ViewingConditions::standard();
    const double alpha = (chroma == 0.0 || j == 0.0) ? 0.0 : chroma / std::sqrt(j / 100.0);
    const double t = std::pow(alpha / std::pow(1.64 - std::pow(0.29, vc.n), 0.73), 1.0 / 0.9);
    const double hRad = hue * std::numbers::pi / 180.0;
    const double eHue = 0.25 * (std::cos(hRad + 2.0) + 3.8);
    const double ac = vc.aw * std::pow(j / 100.0, 1.0 / vc.c / vc.z);
    const double p1 = eHue * (50000.0 / 13.0) * vc.nc * vc.ncb;
    const double p2 = ac / vc.nbb;
    const double hSin = std::sin(hRad);
    const double hCos = std::cos(hRad);
    const double gamma = 23.0 * (p2 + 0.305) * t / (23.0 * p1 + 11.0 * t * hCos + 108.0 * t * hSin);
    const double a = gamma * hCos;
    const double b = gamma * hSin;
    const Vec3 rgbA{(460.0 * p2 + 451.0 * a + 288.0 * b) / 1403.0, (460.0 * p2 - 891.0 * a - 261.0 * b) / 1403.0,
        (460.0 * p2 - 220.0 * a - 6300.0 * b) / 1403.0};
    Vec3 rgbF{};
    for (int i = 0; i < 3; ++i) {
        const double base = std::max(0.0, 27.13 * std::abs(rgbA[i]) / (400.0 - std::abs(rgbA[i])));
        const double c = signum(rgbA[i]) * (100.0 / vc.fl) * std::pow(base, 1.0 / 0.42);
        rgbF[i] = c / vc.rgbD[i];
    }
    return multiply(xyzToSrgb, multiply(cam16RgbToXyz, rgbF));
}

double relativeLuminance(const Vec3 &linear)
{
    return srgbToXyz[1][0] * linear[0] + srgbToXyz[1][1] * linear[1] + srgbToXyz[1][2] * linear[2];
}

bool inGamut(const Vec3 &linear)
{
    constexpr double slack = 1e-7;
    return std::all_of(linear.begin(), linear.end(), [](double v) { return v >= -slack && v <= 100.0 + slack; });
}

// The J that gives relative luminance y at this hue and chroma. Luminance
// grows with J, so bisection finds it.
Vec3 solveForY(double hue, double chroma, double y)
{
    double low = 0.0;
    double high = 100.0;
    Vec3 linear{};
    for (int i = 0; i < 60; ++i) {
        const double j = (low + high) / 2.0;
        linear = linearFromJch(j, chroma, hue);
        if (relativeLuminance(linear) < y) {
            low = j;
        } else {
            high = j;
        }
    }
    return linearFromJch((low + high) / 2.0, chroma, hue);
}

std::uint32_t argbFromLstar(double lstar)
{
    const double y = yFromLstar(lstar);
    const int channel = delinearized(y);
    const auto c = static_cast<std::uint32_t>(channel);
    return 0xFF000000u | (c << 16) | (c << 8) | c;
}

} // namespace

Hct fromArgb(std::uint32_t argb)
{
    const Vec3 xyz = multiply(srgbToXyz, linearFromArgb(argb));
    const Cam16 cam = cam16FromXyz(xyz);
    return Hct{cam.hue, cam.chroma, lstarFromY(xyz[1])};
}

double lstarFromArgb(std::uint32_t argb)
{
    return lstarFromY(relativeLuminance(linearFromArgb(argb)));
}

std::uint32_t toArgb(double hue, double chroma, double tone)
{
    if (chroma < 0.0001 || tone < 0.0001 || tone > 99.9999) {
        return argbFromLstar(tone);
    }
    hue = sanitizeDegrees(hue);
    const double y = yFromLstar(tone);
    const Vec3 wanted = solveForY(hue, chroma, y);
    if (inGamut(wanted)) {
        return argbFromLinear(wanted);
    }
    // Out of gamut: keep hue and tone, and find the largest chroma that fits.
    double low = 0.0;
    double high = chroma;
    Vec3 best = solveForY(hue, 0.0, y);
    for (int i = 0; i < 40; ++i) {
        const double mid = (low + high) / 2.0;
        const Vec3 candidate = solveForY(hue, mid, y);
        if (inGamut(candidate)) {
            low = mid;
            best = candidate;
        } else {
            high = mid;
        }
    }
    return argbFromLinear(best);
}

std::uint32_t paletteTone(std::uint32_t seedArgb, double tone)
{
    const Hct seed = fromArgb(seedArgb);
    return toArgb(seed.hue, seed.chroma, tone);
}

} // namespace tovrin::hct
