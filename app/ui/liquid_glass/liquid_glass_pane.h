#pragma once

// One glass pane: the inputs its owner sets each frame, the capture a glass
// host hands it, and the scene-graph subtree that shows it. The subtree
// shows the shader picture (the capture through our material), the capture
// fallback (the capture as plain images with frost over it) or the frost
// alone, decided when the owner's node is updated.

#include "ui/liquid_glass/glass_program.h"
#include "ui/liquid_glass/glass_uniforms.h"
#include "ui/liquid_glass/liquid_glass_rim.h"
#include "ui/liquid_glass/liquid_glass_style.h"

#include <QImage>
#include <QPainterPath>
#include <QPointer>
#include <QQuickItem>
#include <QRectF>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QPainter;
class QSGNode;

namespace tovrin {

/// The capture generation shared by all hosts: a pane stamped with the
/// current one was handled in this frame's capture pass.
[[nodiscard]] int liquidGlassCaptureGeneration();
/// Starts a new generation (a host's pass, or a host letting go).
int advanceLiquidGlassCaptureGeneration();

/// The outline (a convex shape inside rect) as a stack of rectangles, one
/// per run of device-pixel rows covering the same span; a row covers the
/// pixels whose centres lie inside the outline, counted from rect's corner.
[[nodiscard]] std::vector<QRectF> glassOutlineRows(const QPainterPath &outline, const QRectF &rect, double dpr);

/// A separable Gaussian of this sigma (device pixels) over a premultiplied
/// image, edges clamped.
void glassGaussianBlur(QImage &image, double sigma);
/// A transparent premultiplied image of this logical size at this ratio.
[[nodiscard]] QImage glassTransparentImage(const QSizeF &logical, double dpr);

class LiquidGlassPane {
public:
    enum class Blend { sourceOver, source };

    /// What the owner paints each frame.
    struct Inputs {
        QRectF rect;
        LiquidGlassCorners radii;
        LiquidGlassStyle style;
        LiquidGlassGlow glow;
        std::optional<QRectF> hold;
        std::optional<LiquidGlassRim> rim;
        std::vector<BoxShadow> shadows;
    };

    /// What a host captured behind the pane: a texture-providing item (a
    /// ShaderEffectSource) of this pixel size, the 19 values, the blend.
    /// Where the shader blurs, the image is an atlas of blurred samples, or
    /// the near sample's capture where the shader blurs it alone (`direct`),
    /// and the far sample lies in an atlas (often the same); otherwise each
    /// sample is a capture of its own.
    struct Capture {
        QPointer<QQuickItem> image;
        QPointer<QQuickItem> farImage;
        /// The image is the near sample's capture itself, which the glass
        /// shader blurs both ways (else an atlas blurred across).
        bool direct = false;
        /// Textures the images are made from (the captures of their atlases
        /// and the atlases' first blur pass), in the order they must be
        /// brought up to date.
        std::vector<QPointer<QQuickItem>> upstream;
        QSize imagePixels;
        GlassCaptureValues values{};
        /// The far sample's blur down its slot, in the slot's rows (the
        /// near one's is among the values).
        double farBlur = 0;
        Blend blend = Blend::sourceOver;
        LiquidGlassStyle style;
        /// The captures of the lower panes inside this capture's backdrop:
        /// their glass is part of it, so they are brought up to date first.
        std::vector<QPointer<QQuickItem>> below;

        bool operator==(const Capture &) const = default;
    };

    /// The owner is asked to repaint through the callback when the shader
    /// program arrives.
    explicit LiquidGlassPane(std::function<void()> repaint);
    ~LiquidGlassPane();
    LiquidGlassPane(const LiquidGlassPane &) = delete;
    LiquidGlassPane &operator=(const LiquidGlassPane &) = delete;

    /// Stores this frame's inputs, corner radii clamped to half the shortest side.
    void paint(const QRectF &rect, const LiquidGlassCorners &corners, const LiquidGlassStyle &style,
        const LiquidGlassGlow &glow = {}, std::optional<QRectF> hold = std::nullopt,
        std::optional<LiquidGlassRim> rim = std::nullopt, std::vector<BoxShadow> shadows = {});
    /// Lets go of the layer state: next time starts fresh.
    void clear();

    /// Called by a host once per pass for every pane it placed.
    void captureFrom(int generation, Capture capture);
    /// Called for a pane a host handled but could not place: shows nothing this frame.
    void stampWithoutCapture(int generation);
    void dropCaptured();
    /// Sets the captures below this pane's own (see Capture::below);
    /// whether they changed.
    bool captureBelow(std::vector<QPointer<QQuickItem>> below);

    [[nodiscard]] const Inputs &inputs() const { return inputs_; }
    [[nodiscard]] int stamp() const { return stamp_; }
    [[nodiscard]] const std::optional<Capture> &capture() const { return capture_; }
    /// The host's cached placement of this pane; only the host reads it.
    std::shared_ptr<void> placement;

    /// The scene step: builds or updates the pane's subtree (shadows and
    /// glass) inside the owner's updatePaintNode.
    QSGNode *updateNode(QSGNode *oldNode, QQuickItem *owner);

    /// The uniforms the shader would get for this capture (for the host and tests).
    [[nodiscard]] GlassUniforms uniformsFor(const Capture &capture) const;

    /// The frosted drawing of the pane's own inputs.
    static void drawFrost(QPainter &painter, const Inputs &inputs, bool overCapture);
    /// The pane's shadows on a transparent image covering rect grown by their
    /// reach, cleared inside the outline; `origin` gets its top-left corner.
    [[nodiscard]] static QImage paintShadows(const Inputs &inputs, double dpr, QPointF *origin);
    /// How many frost pictures were recorded in this process.
    [[nodiscard]] static int frostRecordings();
    /// How many times a glass or colour-matrix material was changed (and so
    /// marked dirty for the renderer) in this process.
    [[nodiscard]] static int materialUpdates();

private:
    std::function<void()> repaint_;
    Inputs inputs_;
    int stamp_ = -1;
    std::optional<Capture> capture_;
    // The look of the last inputs: an unchanged pane compares its inputs
    // instead of building the corner curves again.
    mutable std::optional<GlassLookInputs> lookKey_;
    mutable GlassLook look_{};
};

} // namespace tovrin
