#pragma once

// The scene-graph pieces a popup card is drawn with: cached shadow images
// stretched around the card, the card picture (fill, rim line, anchor
// picture), and a clip to the card's outline.

#include "ui/liquid_glass/liquid_glass.h"
#include "ui/liquid_glass/liquid_glass_rim.h"
#include "ui/liquid_glass/liquid_glass_style.h"

#include <QColor>
#include <QImage>
#include <QPainterPath>
#include <QPointer>
#include <QQuickItem>
#include <QRectF>
#include <QSGClipNode>
#include <QSGGeometry>
#include <QSGNode>
#include <QSGOpacityNode>

#include <memory>
#include <optional>
#include <tuple>
#include <vector>

class QQuickWindow;
class QSGImageNode;
class QSGTexture;

namespace tovrin {

/// @brief The shadows of a card of radius r in one image: the blurred
/// outline of a small square (straight parts 2 px long, so it can be
/// stretched in nine slices) moved by each shadow's offset, each at its
/// alpha against the strongest's, cleared inside the unmoved outline. The
/// image reaches only as far as a shadow can still change a pixel: past
/// that, the blurred edge at the shadow's own alpha stays under half a
/// level, so drawing it would show nothing and cost a ring of pixels.
struct PopupShadowCell {
    /// The image's side, in device pixels.
    double pixels = 0;
    /// Distance from the image's edge to the square, in logical pixels.
    double margin = 0;
    /// The square's side: 2 max(r, the blur's reach at full alpha) + 2, so
    /// that its middle edges and its corners are out of each other's blur.
    double side = 0;
    /// The corner slice (margin + r).
    double slice = 0;
    /// The strongest shadow's alpha: the image is drawn at it.
    double alpha = 0;
};

struct PopupShadowImage {
    QImage image;
    PopupShadowCell cell;
};

/// How far past a square the blurred shadow can change a pixel when drawn
/// at `alpha` at most, in logical pixels (offset included): 3 sigma at
/// most, less for a faint shadow.
[[nodiscard]] double popupShadowReach(const BoxShadow &shadow, double alpha);

/// What a card's shadow image depends on: the rounded radius, each
/// shadow's blur, offset and colour (with its alpha), and the device pixel
/// ratio.
using PopupShadowKey = std::tuple<int, double, std::vector<std::tuple<double, double, double, QRgb>>>;
[[nodiscard]] PopupShadowKey popupShadowKey(const std::vector<BoxShadow> &shadows, double radius, double dpr);

/// The image of a card's shadows (radius rounded to 1 px), made once per
/// key and kept for the process: a card that grows, moves or fades its
/// shadows in reuses it.
[[nodiscard]] const PopupShadowImage &popupShadowImage(
    const std::vector<BoxShadow> &shadows, double radius, double dpr);
/// The same, for a caller that already holds the key of the shadows.
[[nodiscard]] const PopupShadowImage &popupShadowImage(
    const std::vector<BoxShadow> &shadows, const PopupShadowKey &key);
/// How many shadow images were rasterised in this process.
[[nodiscard]] int popupShadowRasterisations();
/// How many shadow textures were uploaded in this process (each window
/// keeps its own, shared by its cards).
[[nodiscard]] int popupShadowUploads();

/// Gives a fill made by popupFillGeometry a new colour of the same
/// opacity class (opaque, or not), keeping its triangles: the edge's inner
/// ring takes it (an opaque inside takes it from its material).
void popupRecolourFill(QSGGeometry &edge, const QColor &color);
/// The outline as triangles (it is convex).
void popupOutlineGeometry(QSGGeometry &geometry, const QPainterPath &outline);
/// The outline's convex polygon, its curves cut into pieces short enough
/// that the straight cuts stay well inside a tenth of a pixel of the curve.
[[nodiscard]] QPolygonF popupOutlinePolygon(const QPainterPath &outline);
/// The outline filled with `color`: a band of coloured triangles
/// (premultiplied, for QSGVertexColorMaterial) that smooths the edge like a
/// painter's antialiasing (the colour fades to nothing across `feather`
/// pixels centred on the outline), and the inside (inset by half the
/// feather). An opaque colour's inside is `inside`, plain triangles to be
/// drawn in that colour without blending; a translucent one's is part of
/// `edge`, and `inside` is left empty.
void popupFillGeometry(
    QSGGeometry &inside, QSGGeometry &edge, const QPainterPath &outline, const QColor &color, double feather);

/// @brief The nodes of a card's shadows and picture, made and reused
/// across frames: a frame whose shadows are cached rasterises nothing
/// (a shadow's strength and alpha are an opacity over its image), and an
/// unchanged picture is not drawn again. On the GPU the picture's fill is
/// geometry and the anchor's picture a texture made once, so a card that
/// grows or changes colour paints no image; only a rim line is painted.
class PopupCardNode : public QSGOpacityNode {
public:
    struct Picture {
        QRectF rect;
        double radius = 0;
        QColor fill = Qt::transparent;
        std::optional<LiquidGlassRim> rim;
        /// The anchor's picture, drawn at `imageRect` with `imageOpacity`.
        std::optional<QImage> image;
        QRectF imageRect;
        double imageOpacity = 0;

        bool operator==(const Picture &) const = default;
    };

    explicit PopupCardNode(QQuickWindow *window);
    ~PopupCardNode() override;
    PopupCardNode(const PopupCardNode &) = delete;
    PopupCardNode &operator=(const PopupCardNode &) = delete;

    /// The shadows around rect at radius r, each at its colour × strength.
    /// A shadow's alpha is part of its image: a card that fades its
    /// shadows in keeps their colours and changes the strength.
    void setShadows(const std::vector<BoxShadow> &shadows, const QRectF &rect, double radius, double strength);
    /// The picture; nothing when it has no fill, rim or image.
    void setPicture(const std::optional<Picture> &picture);
    /// Where the glass pane's subtree goes (between shadows and picture).
    [[nodiscard]] QSGNode *glassSlot() const { return glassSlot_; }

private:
    struct ShadowNodes;
    struct PictureNodes;

    void paintPicture(const Picture &picture, bool withFill, bool withImage);
    void clearPaintedPicture();

    QQuickWindow *window_;
    QSGNode *shadowRoot_;
    QSGNode *glassSlot_;
    QSGNode *pictureRoot_;
    std::unique_ptr<ShadowNodes> shadows_;
    std::optional<Picture> picture_;
    // The picture painted as one image (the software renderer, or a rim line).
    QSGImageNode *pictureNode_ = nullptr;
    std::unique_ptr<QSGTexture> pictureTexture_;
    // The GPU's fill and anchor picture, in their order under the painted
    // image's place.
    std::unique_ptr<PictureNodes> gpu_;
};

/// @brief A clip to a card's outline (a stencil on the RHI; the software
/// renderer clips to its bounding rectangle) around a texture drawn at a
/// rectangle with an opacity.
class PopupClippedTextureNode : public QSGClipNode {
public:
    explicit PopupClippedTextureNode(QQuickWindow *window);
    ~PopupClippedTextureNode() override;
    PopupClippedTextureNode(const PopupClippedTextureNode &) = delete;
    PopupClippedTextureNode &operator=(const PopupClippedTextureNode &) = delete;

    /// No outline: no clip.
    void setOutline(const std::optional<QPainterPath> &outline);
    void setTexture(QSGTexture *texture, const QRectF &rect, double opacity);

private:
    QQuickWindow *window_;
    QSGGeometry geometry_;
    QSGOpacityNode *opacity_;
    QSGImageNode *image_ = nullptr;
    std::optional<QPainterPath> outline_;
};

/// @brief Paints a card (shadows, then its picture: fill, rim line, the
/// anchor's picture) and, over it, a texture provider's picture clipped to
/// the card. Setters compare before they repaint.
class PopupCardItem : public QQuickItem {
    Q_OBJECT

public:
    struct State {
        QRectF rect;
        double radius = 0;
        std::vector<BoxShadow> shadows;
        double shadowStrength = 0;
        std::optional<PopupCardNode::Picture> picture;
        /// Whether the picture of `setPicture` is drawn.
        bool content = false;
        QRectF contentRect;
        double contentOpacity = 0;
        bool clip = true;

        bool operator==(const State &) const = default;
    };

    explicit PopupCardItem(QQuickItem *parent);

    [[nodiscard]] const State &state() const { return state_; }
    void setState(State state);
    /// The texture provider (a ShaderEffectSource) of the clipped content.
    void setPicture(QQuickItem *picture);
    /// How many times the item was asked to repaint.
    [[nodiscard]] int repaints() const { return repaints_; }

protected:
    QSGNode *updatePaintNode(QSGNode *old, UpdatePaintNodeData *) override;
    void releaseResources() override;

private:
    class PictureNode;

    State state_;
    QPointer<QQuickItem> picture_;
    PopupCardNode *card_ = nullptr;
    PopupClippedTextureNode *content_ = nullptr;
    PictureNode *pictureNode_ = nullptr;
    int repaints_ = 0;
};

/// @brief A card's glass: a pane over the item's rectangle with circular
/// corners of `radius`, a hold rectangle and a rim; the window's glass host
/// hands it its capture as it does any pane. Hidden, it draws nothing.
class PopupGlassPane : public LiquidGlass {
    Q_OBJECT

public:
    struct Look {
        double radius = 0;
        LiquidGlassStyle style;
        /// In the pane's coordinates.
        std::optional<QRectF> hold;
        std::optional<LiquidGlassRim> rim;

        bool operator==(const Look &) const = default;
    };

    explicit PopupGlassPane(QQuickItem *parent);

    void setLook(const Look &look);
    [[nodiscard]] const Look &look() const { return look_; }
    /// Declares what the pane captures behind it.
    void setBackdrop(QQuickItem *backdrop);

protected:
    QSGNode *updatePaintNode(QSGNode *oldNode, UpdatePaintNodeData *) override;

private:
    Look look_;
};

} // namespace tovrin
