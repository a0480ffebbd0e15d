/*
 * Builds the arrays of floats the glass shader reads, as functions without shared state. The look
 * covers the pane's size, style, glow and rim; the full list puts image size, offset and capture
 * values in front of it. Positions in both arrays are fixed, so an entry that moves here must move
 * in the shader too. The colour matrix and the capsule glow are worked out separately.
 */
#include "ui/liquid_glass/glass_uniforms.h"

#include <algorithm>
#include <cmath>

namespace tovrin {

LiquidGlassCorners clampGlassCorners(const LiquidGlassCorners &corners, const QSizeF &size)
{
    // Width and height of a radius are limited separately: a 100 by 40 pane has limit 20, so a
    // radius of 30 by 10 becomes 20 by 10.
    const double limit = std::min(size.width(), size.height()) / 2.0;
    auto clampOne = [limit](QSizeF r) { return QSizeF(std::min(r.width(), limit), std::min(r.height(), limit)); };
    return {clampOne(corners.topLeft), clampOne(corners.topRight), clampOne(corners.bottomRight),
        clampOne(corners.bottomLeft)};
}

GlassLook glassLook(const GlassLookInputs &in)
{
    // Starts as all zeros, so the entries not written below, such as the rim's when there is none,
    // stay 0.
    GlassLook out{};
    const LiquidGlassStyle &s = in.style;
    // Takes the index in the whole list of 209, where the look begins at 25: index 81 lands in
    // slot 56.
    auto at = [&out](int index, double value) { out[std::size_t(index - 25)] = float(value); };
    at(25, in.size.width());
    at(26, in.size.height());
    at(27, s.bezel);
    at(28, s.blur);
    at(29, in.radii.topLeft.width());
    at(30, in.radii.topRight.width());
    at(31, in.radii.bottomRight.width());
    at(32, in.radii.bottomLeft.width());
    const auto curves = liquidGlassCornerCurves(in.size, in.radii);
    // The copy takes its length from the curves; there is room for 48 numbers, 33 to 80, before
    // the displacement at 81.
    std::copy(curves.begin(), curves.end(), out.begin() + (33 - 25));
    at(81, s.displacement);
    at(82, s.saturation);
    at(83, s.brightness);
    const QColor tint = s.tint.toRgb();
    at(84, tint.redF());
    at(85, tint.greenF());
    at(86, tint.blueF());
    at(87, tint.alphaF());
    at(88, s.rimLight);
    at(89, s.rimWidth);
    at(90, s.shaderD);
    at(91, in.glow.origin.x());
    at(92, in.glow.origin.y());
    at(93, in.glow.strength);
    at(94, s.lightShift);
    at(95, in.glow.radius);
    at(96, in.glow.extra);
    at(97, s.edgeShadeA);
    at(98, s.reach);
    at(99, s.extraBlur);
    at(100, s.shaderA);
    at(101, s.shaderB);
    at(102, s.shaderC);
    at(103, s.edgeShadeBOrA());
    at(104, 0.0);
    // 105..168: the flat profile, all zeros.
    if (in.rim) {
        const auto shine = in.rim->uniforms(in.size, in.radii.topLeft.width());
        std::copy(shine.begin(), shine.end(), out.begin() + (169 - 25));
    }
    return out;
}

GlassUniforms glassUniforms(
    QSize imagePixels, const QRectF &rect, const GlassCaptureValues &values, const GlassLook &look)
{
    GlassUniforms out{};
    out[0] = float(imagePixels.width());
    out[1] = float(imagePixels.height());
    out[2] = float(-rect.left());
    out[3] = float(-rect.top());
    out[4] = 1.0f;
    out[5] = 1.0f;
    // The parts meet without gaps: 6 + 19 = 25, and 25 + 184 = 209.
    std::copy(values.begin(), values.end(), out.begin() + 6);
    std::copy(look.begin(), look.end(), out.begin() + 25);
    return out;
}

ColorMatrix glassOptics(double s, double b)
{
    constexpr double wr = 0.2126;
    constexpr double wg = 0.7152;
    constexpr double wb = 0.0722;
    // The weights sum to 1, so each colour row sums to b and greys are only scaled. With s = 1 and
    // b = 1 this is the identity; with s = 1.5, k is -0.5 and the red row is 1.3937, -0.3576,
    // -0.0361.
    const double k = 1 - s;
    return {float(b * (wr * k + s)), float(b * wg * k), float(b * wb * k), 0, 0, //
        float(b * wr * k), float(b * (wg * k + s)), float(b * wb * k), 0, 0, //
        float(b * wr * k), float(b * wg * k), float(b * (wb * k + s)), 0, 0, //
        0, 0, 0, 1, 0};
}

LiquidGlassGlow capsuleGlow(const QSizeF &size, std::optional<QPointF> origin, double press, bool fading)
{
    // At press 1 the widening is 0, so the radius does not jump on release. For height 40 fading
    // at press 0.5, k is 1.5, the radius 28.3 × 2.5 = 70.7 and the strength 0.08.
    const double k = fading ? 3 * (1 - press) : 0.0;
    LiquidGlassGlow glow;
    glow.origin = origin.value_or(QPointF(size.width() / 2, size.height() / 2));
    glow.radius = size.height() / std::sqrt(2.0) * (1 + k);
    glow.strength = 0.16 * press;
    glow.extra = 0;
    return glow;
}

} // namespace tovrin
