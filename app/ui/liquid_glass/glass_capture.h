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
    int widen = 1; // slot texels across per capture texel (a pass that upsamples)
    QRect slot;
    int level = 0;
    int atlas = 0; // which texture the slot lies in (-1: read from its capture)
    bool direct = false; // blurred by the glass shader alone, from its capture

    /// The pane rectangle mapped into host space (bounding box).
    [[nodiscard]] QRectF device() const { return transform.mapRect(rect); }
    /// The size of the sample's slot in its atlas.
    [[nodiscard]] QSize slotSize() const { return QSize(pixelSize.width() * widen, pixelSize.height()); }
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
/// so that at most `glassShaderBlur` capture pixels are left to blur (the
/// blurs over a coarse capture are cheap, and the glass shader's taps down
/// reach that far). 1 for blurs too small to gain, at most 8.
[[nodiscard]] int glassCaptureReduction(double effectiveBlur);
/// The largest blur, in capture rows, the glass shader's near sample takes
/// down its slot: two linear taps weigh the four rows around the point, and
/// the rows past them would weigh less than half a percent.
inline constexpr double glassShaderBlur = 0.7;
/// How many times wider than its capture a sample's slot is at most: the
/// atlas pass upsamples across, so that the glass shader's linear filter
/// adds little (a tent of variance 1/(6 widen²) capture pixels); its cost
/// follows its fragments, and twice leaves a quarter of the tent.
inline constexpr int glassMaxWiden = 2;
/// The sigma of the atlas pass across, in capture pixels: `effectiveBlur`
/// less the tent the glass shader's linear filter adds over a slot `widen`
/// times wider than the capture.
[[nodiscard]] double glassAcrossSigma(double effectiveBlur, int widen);

/// Takes a placed sample at 1/m of its scale: the source grows outwards to
/// the coarser pixel grid, and the pixel size and both blurs shrink with the
/// scale. It does not grow past `bounds` (when given): the capture would
/// show nothing there, and the edge texel, repeated by the clamp, stands in
/// for that last part. Nothing changes for m = 1.
void reduceGlassSample(GlassSample &sample, int m, const QRectF &bounds = QRectF());

/// Takes a placed sample on the grid of another scale (the capture it
/// shares with another sample): the source grows outwards to that grid, but
/// not past `bounds`, and the pixel size and both blurs follow the scale.
void regridGlassSample(GlassSample &sample, double scale, const QRectF &bounds = QRectF());

/// Whether the glass shader blurs a sample alone, reading its capture
/// directly (both ways, over the four by four texels around each point):
/// a near sample with at most `glassShaderBlur` capture pixels of blur left.
/// Far samples, and near ones whose reduction was capped, go to an atlas.
[[nodiscard]] bool glassSampleDirect(const GlassSample &sample);

/// The pairs of texels the atlas pass takes each way across for a blur of
/// `sigma`: its taps reach three sigma up to a blur of 2/3 of the pairs. 1
/// or 2 (the wider pass; larger blurs, past the coarsest capture, are cut
/// short).
[[nodiscard]] int glassBlurPairs(double sigma);
/// The largest blur, in capture pixels, a far sample may have on the near
/// sample's grid to share its capture: what the wider pass reaches across,
/// and the glass shader's far taps down (eight rows).
inline constexpr double glassSharedMaxBlur = 4.0 / 3.0;

/// Where the shader blurs, a pane's far sample shares the near one's capture:
/// placed on the near sample's grid, its blur there is larger (more taps over
/// a texture that stays small). False, the far sample unchanged, when the
/// shared capture would exceed `limit` pixels a side or the far blur would
/// need more than `glassSharedMaxBlur`.
bool shareGlassCapture(const GlassSample &nearSample, GlassSample &farSample, const QRectF &bounds, int limit = 4096);

/// The texels of a sample's source within a capture of `captureSource` on
/// the same grid.
[[nodiscard]] QRect glassCaptureTexels(const GlassSample &sample, const QRectF &captureSource);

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
/// starts the next atlas, and a band taller than one goes on in the next.
/// Returns the bands; `atlasSizes` gets each atlas's size.
std::vector<GlassBand> layoutGlassBands(
    std::vector<GlassSample *> &samples, std::vector<QSize> &atlasSizes, int limit = 4096);

/// One texture of blurred samples: the samples of one level, stacked in bands.
struct GlassAtlas {
    int level = 0;
    QSize size;
    std::vector<std::size_t> samples; // indices into the pass's samples
};

/// Lays out the samples of a pass in atlases, level by level (a level's
/// captures may show lower panes' glass, so each level is blurred apart and
/// after the ones below it), no atlas over `limit` pixels a side; sets each
/// sample's slot and atlas (its index in the result). Direct samples get
/// no atlas (-1) and keep their slot (their texels in their capture).
std::vector<GlassAtlas> planGlassAtlases(std::vector<GlassSample> &samples, int limit = 4096);

/// What the horizontal pass reads for one sample: the sample's texels of its
/// capture (origin and span, in texels), mapped onto its slot, which is
/// `widen` times wider (the pass upsamples across, so that the bilinear tap
/// that reads it adds little blur of its own); the capture's size; and
/// the texel centres the taps keep to, so nothing past the sample's edge
/// bleeds in.
struct GlassBlurStep {
    std::array<float, 2> origin{};
    std::array<float, 2> span{};
    std::array<float, 2> texels{};
    std::array<float, 4> box{};

    bool operator==(const GlassBlurStep &) const = default;
};

/// The step over `texels` of a capture of `capture` pixels.
[[nodiscard]] GlassBlurStep glassBlurStep(const QRect &texels, QSize capture);

/// The 8 sampling numbers of a placed sample: origin, scale, slot clamp box.
[[nodiscard]] std::array<float, 8> glassSampling(const GlassSample &sample);

/// The 19 values a pane gets: near block, device pixel, near blur, far block, far weight.
[[nodiscard]] GlassCaptureValues glassPublishValues(
    const GlassSample &nearSample, const GlassSample *farSample, double r);

} // namespace tovrin
