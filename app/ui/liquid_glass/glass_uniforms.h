#pragma once

// The numbers the glass shader reads, built as pure functions so a pane can
// compare them frame to frame and skip all GPU work when nothing moved.

#include "ui/liquid_glass/liquid_glass_rim.h"
#include "ui/liquid_glass/liquid_glass_style.h"

#include <QPointF>
#include <QRectF>
#include <QSize>

#include <array>
#include <optional>

namespace tovrin {

/// @brief The glow of a pressed pane: centre in pane coordinates, radius,
/// strength (0 for none) and a number passed to the shader as it is.
struct LiquidGlassGlow {
    QPointF origin;
    double radius = 1;
    double strength = 0;
    double extra = 0;

    bool operator==(const LiquidGlassGlow &) const = default;
};

/// The 19 capture values a glass host hands a pane: the near sampling block
/// (origin x, y, scale x, y, clamp box), one device pixel in pane units,
/// the near blur, the far block and the far weight.
using GlassCaptureValues = std::array<float, 19>;
using GlassLook = std::array<float, 184>;
using GlassUniforms = std::array<float, 209>;
using ColorMatrix = std::array<float, 20>;

/// What the shader knows of a pane besides its capture.
struct GlassLookInputs {
    QSizeF size;
    LiquidGlassCorners radii;
    LiquidGlassStyle style;
    LiquidGlassGlow glow;
    std::optional<LiquidGlassRim> rim;

    bool operator==(const GlassLookInputs &) const = default;
};

/// Corner radii each limited to half the shortest side of the size.
[[nodiscard]] LiquidGlassCorners clampGlassCorners(const LiquidGlassCorners &corners, const QSizeF &size);
/// The style part of the uniform list (indices 25 to 208).
[[nodiscard]] GlassLook glassLook(const GlassLookInputs &inputs);
/// The whole list: image size, the pane's offset, two ones, the capture values, the look.
[[nodiscard]] GlassUniforms glassUniforms(
    QSize imagePixels, const QRectF &rect, const GlassCaptureValues &values, const GlassLook &look);
/// The colour matrix of saturation s and brightness b (Rec. 709 luma),
/// rows red, green, blue, alpha; columns r, g, b, a, offset.
[[nodiscard]] ColorMatrix glassOptics(double saturation, double brightness);
/// The glow of a capsule view: the press origin (or the centre), radius
/// h/√2 widened to 4× while the press fades, strength 0.16 × press.
[[nodiscard]] LiquidGlassGlow capsuleGlow(const QSizeF &size, std::optional<QPointF> origin, double press, bool fading);

} // namespace tovrin
