#pragma once

#include "ui/liquid_glass/liquid_glass_pane.h"
#include "ui/liquid_glass/liquid_glass_rim.h"
#include "ui/liquid_glass/liquid_glass_style.h"
#include "ui/popup/popup_layout.h"

#include <QColor>
#include <QPointer>
#include <QQuickItem>
#include <QRectF>

#include <memory>
#include <optional>
#include <vector>

namespace tovrin {

class AnimationValue;
class LiquidGlassFade;
class PopupSourceImage;
class PopupCardItem;
class PopupGlassPane;
class PopupMorphScale;

/// @brief The glass of a popup card: the style it starts from, the one it
/// ends at and the rim.
struct PopupGlass {
    LiquidGlassStyle from;
    LiquidGlassRim rim;
    LiquidGlassStyle to;

    bool operator==(const PopupGlass &) const = default;
};

/// @brief Draws a popup's frames around its content: while the route opens,
/// a card that grows out of the anchor, the anchor's picture fading out and
/// the content fading in from a blur, clipped to the card; once it has
/// opened, the content alone. Closing, it shrinks the frozen frame towards
/// the anchor and fades it, or, with a picture of the anchor, morphs back
/// into it.
///
/// The content lives in `contentParent()`, laid out at the box's size.
/// While it fades in clipped it is drawn from a picture of itself (the
/// blurred layer's texture); at 45 % of the opening it is whole, and from
/// then on it is drawn directly, with no layer.
class PopupMorph : public QQuickItem {
    Q_OBJECT

public:
    explicit PopupMorph(QQuickItem *parent = nullptr);
    ~PopupMorph() override;
    PopupMorph(const PopupMorph &) = delete;
    PopupMorph &operator=(const PopupMorph &) = delete;

    /// The anchor in the navigator's coordinates (the morph maps it).
    void setAnchor(const QRectF &anchor);
    void setAnimation(AnimationValue *animation);
    void setPlatter(bool platter);
    void setSourceColor(const QColor &color);
    void setSourceImage(PopupSourceImage *image);
    void setSurfaceColor(const QColor &color);
    void setShadows(const std::vector<BoxShadow> &shadows);
    void setGlass(const std::optional<PopupGlass> &glass);
    /// The item the glass captures behind the card.
    void setBackdrop(QQuickItem *backdrop);

    /// Where the content goes.
    [[nodiscard]] QQuickItem *contentParent() const;
    /// The item that holds the content and its blur (moved and faded as a whole).
    [[nodiscard]] QQuickItem *contentLayer() const { return contentLayer_; }

    /// The frame drawn now: none once the popup has opened (or at rest).
    [[nodiscard]] const std::optional<PopupFrame> &frame() const { return frame_; }
    /// Whether a card (shadows, fill, glass or picture) is drawn now.
    [[nodiscard]] bool drawsCard() const { return drawsCard_; }
    /// Whether the content is drawn from a picture of itself (a layer).
    [[nodiscard]] bool layered() const { return layered_; }
    /// Whether anything at all is drawn (not while a picture is awaited).
    [[nodiscard]] bool drawsAnything() const { return drawsAnything_; }
    [[nodiscard]] double contentOpacity() const { return contentOpacity_; }
    [[nodiscard]] double contentSigma() const { return contentSigma_; }
    /// The card in the morph's coordinates, and its radius.
    [[nodiscard]] QRectF cardRect() const { return cardRect_; }
    [[nodiscard]] double cardRadius() const { return cardRadius_; }
    /// The closing fade (1 while not closing without a picture).
    [[nodiscard]] double closingFade() const;
    /// The card's glass pane (hidden without glass or a card).
    [[nodiscard]] const PopupGlassPane *glassPane() const { return glassPane_; }

protected:
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;

private:
    void followStatus();
    void refresh();
    void applyFrame(const std::optional<PopupFrame> &frame, bool returning, const QRectF &anchor);
    [[nodiscard]] QRectF localAnchor() const;

    QPointer<AnimationValue> animation_;
    QMetaObject::Connection valueConnection_;
    QMetaObject::Connection statusConnection_;
    QPointer<PopupSourceImage> sourceImage_;
    QMetaObject::Connection imageConnection_;
    QRectF anchor_;
    bool platter_ = true;
    QColor sourceColor_ = Qt::transparent;
    QColor surfaceColor_ = Qt::transparent;
    std::vector<BoxShadow> shadows_;
    std::optional<PopupGlass> glass_;
    // Closing: where the route stood when it turned back, and its frame then.
    bool closing_ = false;
    double startValue_ = 1;
    std::optional<PopupFrame> kept_;

    LiquidGlassFade *fade_;
    PopupMorphScale *scale_;
    PopupGlassPane *glassPane_;
    PopupCardItem *card_;
    QQuickItem *contentLayer_ = nullptr;
    QQuickItem *slot_ = nullptr;

    std::optional<PopupFrame> frame_;
    bool drawsCard_ = false;
    bool layered_ = false;
    bool drawsAnything_ = true;
    double contentOpacity_ = 1;
    double contentSigma_ = 0;
    QRectF cardRect_;
    double cardRadius_ = 0;
};

} // namespace tovrin
