#pragma once

// The arithmetic of the capture pass, kept pure so each rule can be checked
// with numbers: which style a pane is captured with at a quality, where a
// capture lies and at which resolution and blur (placement), which panes are
// captured after others (levels), how samples stack into bands, and the 19
// values a pane gets to sample its capture.

#include "ui/liquid_glass/glass_uniforms.h"
#include "ui/liquid_glass/liquid_glass_style.h"

#include <QRect>
#include <QRectF>
#include <QSize>
#include <QTransform>

#include <array>
#include <optional>
#include <set>
#include <vector>

namespace tovrin {

/// A pane's cached placement (kept only for panes with a hold rectangle).
struct GlassPlacement {
    double sigma = 0;
    double effectiveBlur = 0;
    QRectF source;
    QSize pixelSize;
    double scale = 1;

    bool operator==(const GlassPlacement &) const = default;
};

/// One sample of one pane during a pass.
struct GlassSample {
    int pane = 0; // the pane's index in the pass
    LiquidGlassStyle style;
    QRectF rect; // the pane rectangle, pane coordinates
    std::optional<QRectF> hold;
    QTransform transform; // pane coordinates to host space
    int surface = 0; // 0: the host itself; else an offscreen layer's id
    std::set<int> ancestors;
    bool far = false;

    QRectF footprint;
    QRectF source;
    double scale = 1;
    double effectiveBlur = 0;
    double sigma = 0;
    QSize pixelSize;
    QRect slot;
    int level = 0;
    int atlas = 0; // which texture the slot lies in

    /// The pane rectangle mapped into host space (bounding box).
    [[nodiscard]] QRectF device() const { return transform.mapRect(rect); }
};

/// The style a pane is captured with at a quality: at standard a far sample
/// or a reach is folded into one capture with the far blur.
[[nodiscard]] LiquidGlassStyle styleForQuality(const LiquidGlassStyle &style, LiquidGlassQuality quality);

/// Places a sample within the host's bounds at device pixel ratio r. The
/// pane's cached placement is read and written for near samples of panes
/// with a hold. False when the sample cannot be placed.
bool placeGlassSample(GlassSample &sample, const QRectF &bounds, double r, std::optional<GlassPlacement> &cached);

/// How much coarser than its placement a sample is captured when the glass
/// shader blurs it: the capture is taken at 1/m of the placement's scale,
/// so that about `glassShaderBlur` capture pixels are left to blur, which
/// the shader's four bilinear taps give. 1 for blurs too small to gain, at
/// most 8.
[[nodiscard]] int glassCaptureReduction(double effectiveBlur);
/// The blur, in capture pixels, the shader's taps are made for.
inline constexpr double glassShaderBlur = 0.6;

/// Takes a placed sample at 1/m of its scale: the source grows outwards to
/// the coarser pixel grid, and the pixel size and both blurs shrink with the
/// scale. It does not grow past `bounds` (when given): the capture would
/// show nothing there, and the edge texel, repeated by the clamp, stands in
/// for that last part. Nothing changes for m = 1.
void reduceGlassSample(GlassSample &sample, int m, const QRectF &bounds = QRectF());

/// Gives each placed near sample its capture level; returns the number of levels.
int assignGlassLevels(std::vector<GlassSample> &nearSamples);

/// A band: samples of one blur stacked in one rectangle of an atlas.
struct GlassBand {
    QRect rect;
    double sigma = 0;
    int atlas = 0;
    std::vector<std::size_t> samples;
};

/// Stacks the samples into bands (one per non-zero sigma, one per sample of
/// sigma 0), sizes rounded up to multiples of 32, and sets each sample's
/// slot. No atlas exceeds `limit` pixels a side: a band that does not fit
/// starts the next atlas. Returns the bands; `atlasSizes` gets each atlas's size.
std::vector<GlassBand> layoutGlassBands(
    std::vector<GlassSample *> &samples, std::vector<QSize> &atlasSizes, int limit = 4096);

/// The 8 sampling numbers of a placed sample: origin, scale, slot clamp box.
[[nodiscard]] std::array<float, 8> glassSampling(const GlassSample &sample);

/// The 19 values a pane gets: near block, device pixel, near blur, far block, far weight.
[[nodiscard]] GlassCaptureValues glassPublishValues(
    const GlassSample &nearSample, const GlassSample *farSample, double r);

} // namespace tovrin
