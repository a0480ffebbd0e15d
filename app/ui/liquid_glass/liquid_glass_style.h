#pragma once

// The glass material: a tint and eighteen numbers that the pane's shader,
// its fallbacks and the host's capture read. Styles are values: presets
// build a fresh one per call, and equality is exact so a pane can skip work
// when a rebuilt view carries an equal style.

#include "ui/color/color_scheme.h"

#include <QColor>
#include <QPointF>
#include <QString>

#include <cstddef>
#include <optional>
#include <utility>
#include <vector>

namespace tovrin {

struct LiquidGlassStyle {
    QColor tint = QColor(0, 0, 0, 0);
    double lightShift = 0;
    double blur = 2.5;
    double farMix = 0;
    double farBlur = 0;
    double displacement = 60;
    double bezel = 20;
    double saturation = 1.5;
    double brightness = 1.0;
    double rimLight = 0.6;
    double rimWidth = 1.3;
    double shaderA = 0;
    double shaderB = 0;
    double shaderC = 0;
    double shaderD = 0;
    double reach = 0;
    double extraBlur = 0;
    double edgeShadeA = 0;
    std::optional<double> edgeShadeB;

    bool operator==(const LiquidGlassStyle &) const = default;

    /// A copy with `blur` replaced, the one field callers swap this way.
    [[nodiscard]] LiquidGlassStyle copyWith(double newBlur) const;
    /// `edgeShadeB`, or `edgeShadeA` standing in for it.
    [[nodiscard]] double edgeShadeBOrA() const { return edgeShadeB.value_or(edgeShadeA); }
    /// The linear interpolation, t not clamped; the result always has `edgeShadeB`.
    [[nodiscard]] static LiquidGlassStyle lerp(const LiquidGlassStyle &a, const LiquidGlassStyle &b, double t);
    /// Weakens the style towards a pane without effect (t clamped to 0..1).
    [[nodiscard]] LiquidGlassStyle scale(double t) const;

    [[nodiscard]] static LiquidGlassStyle regular(const ColorScheme &scheme);
    [[nodiscard]] static LiquidGlassStyle tinted(const ColorScheme &scheme, const QColor &color);
    [[nodiscard]] static LiquidGlassStyle menu(const ColorScheme &scheme);
    [[nodiscard]] static LiquidGlassStyle pill(const ColorScheme &scheme);
    [[nodiscard]] static LiquidGlassStyle alert(const ColorScheme &scheme);
};

/// Hash over all nineteen values in declaration order.
[[nodiscard]] std::size_t qHash(const LiquidGlassStyle &style, std::size_t seed = 0) noexcept;

/// @brief One box shadow: colour, offset, blur radius, spread (normal blur).
struct BoxShadow {
    QColor color;
    QPointF offset;
    double blurRadius = 0;
    double spreadRadius = 0;

    bool operator==(const BoxShadow &) const = default;

    /// The Gaussian sigma of the blur radius: 0.57735 r + 0.5, or 0 without blur.
    [[nodiscard]] double sigma() const { return blurRadius > 0 ? blurRadius * 0.57735 + 0.5 : 0.0; }
};

/// The two shadows under glass menus and alerts.
[[nodiscard]] std::vector<BoxShadow> glassMenuShadows(const ColorScheme &scheme, double strength = 1);
/// The translucent fill of inputs on glass: white 0.13 on dark, black 0.13 on light.
[[nodiscard]] QColor glassFillOf(const ColorScheme &scheme);

enum class LiquidGlassQuality { standard, ultra };
/// "LiquidGlassQuality.standard" / "LiquidGlassQuality.ultra".
[[nodiscard]] QString liquidGlassQualityText(LiquidGlassQuality quality);

/// The panes-suspended counter: while it is above 0 every pane leaves itself
/// out of the scene. UI thread only.
[[nodiscard]] int liquidGlassPanesSuspended();

namespace detail {
void adjustPanesSuspended(int delta);

/// Holds the panes suspended for its lifetime, so an exception unwinding
/// through withoutPanes still restores the counter.
class PanesSuspendedGuard {
public:
    PanesSuspendedGuard() { adjustPanesSuspended(1); }
    ~PanesSuspendedGuard() { adjustPanesSuspended(-1); }
    PanesSuspendedGuard(const PanesSuspendedGuard &) = delete;
    PanesSuspendedGuard &operator=(const PanesSuspendedGuard &) = delete;
};
} // namespace detail

/// Runs the callback with every glass pane suspended and returns its
/// result; calls nest, and an exception passes through unchanged.
template <typename Callback> decltype(auto) withoutPanes(Callback &&callback)
{
    detail::PanesSuspendedGuard guard;
    return std::forward<Callback>(callback)();
}

} // namespace tovrin
