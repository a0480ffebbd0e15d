/*
 * Turns a route's animation value into one drawn popup frame: the card with its glass and anchor
 * picture, and the content's place, opacity and blur. Apart from the backdrop, which goes straight
 * to the glass pane, the inputs and the animation's signals lead to refresh(), which chooses
 * between opening, shrinking away and morphing back into the anchor. It hands the chosen frame to
 * applyFrame(), which writes it to the card, the pane and the content layer. Those three share one
 * parent, the fade item, so the closing fade and shrink act on them together. No frame is applied
 * before the first geometry change, which makes the content layer.
 */
#include "ui/popup/popup_morph.h"

#include "ui/liquid_glass/liquid_glass.h"
#include "ui/motion/curves.h"
#include "ui/navigator/animation_controller.h"
#include "ui/popup/common_popup_route.h"
#include "ui/popup/popup_card_node.h"
#include "ui/shape/superellipse.h"

#include <QMatrix4x4>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>

#include <algorithm>

namespace tovrin {

/// @brief Scales by `s` about a point (the closing shrink towards the anchor).
class PopupMorphScale : public QQuickTransform {
public:
    using QQuickTransform::QQuickTransform;

    void set(QPointF origin, double s)
    {
        // While the popup is not closing, refresh() passes the same resting values again and
        // again; equal ones must not dirty the transform.
        if (origin == origin_ && s == s_) {
            return;
        }
        origin_ = origin;
        s_ = s;
        update();
    }
    void applyTo(QMatrix4x4 *matrix) const override
    {
        if (s_ == 1) {
            return;
        }
        // The shift keeps the origin in place: with x at 100 and a scale of 0.8 it is 20, and 100
        // * 0.8 + 20 is 100 again.
        matrix->translate(float(origin_.x() * (1 - s_)), float(origin_.y() * (1 - s_)));
        matrix->scale(float(s_));
    }

private:
    QPointF origin_;
    double s_ = 1;
};

namespace {

// The content's blur as it starts to fade in.
constexpr double popupContentSigma = 8;

// Climbs from the parent to the nearest item that has a QML engine, as items made in C++ have none
// of their own. Returns null when there is no engine or the component fails, and the caller then
// falls back on a plain item.
QQuickItem *makePopupContentLayer(QQuickItem *parent)
{
    QQmlEngine *engine = nullptr;
    for (const QQuickItem *node = parent; node != nullptr && engine == nullptr; node = node->parentItem()) {
        engine = qmlEngine(node);
    }
    if (engine == nullptr) {
        return nullptr;
    }
    QQmlComponent component(engine, QUrl(QStringLiteral("qrc:/qt/qml/Tovrin/Ui/PopupContentLayer.qml")));
    // Creation is split in two so that both parents are set before completeCreate() runs the
    // item's completion handlers.
    QObject *object = component.beginCreate(engine->rootContext());
    auto *item = qobject_cast<QQuickItem *>(object);
    if (item == nullptr) {
        qWarning("Popup: the content layer could not be made: %s", qPrintable(component.errorString()));
        delete object;
        return nullptr;
    }
    // Keeps the engine's garbage collector off an item that is held by a raw pointer here; its
    // QObject parent deletes it.
    QQmlEngine::setObjectOwnership(item, QQmlEngine::CppOwnership);
    item->setParent(parent);
    item->setParentItem(parent);
    component.completeCreate();
    return item;
}

} // namespace

PopupMorph::PopupMorph(QQuickItem *parent)
    : QQuickItem(parent)
    , fade_(new LiquidGlassFade(this))
    , scale_(new PopupMorphScale(this))
    , glassPane_(nullptr)
    , card_(nullptr)
{
    setParentItem(parent);
    fade_->setParentItem(this);
    scale_->appendToItem(fade_);
    // The pane is made before the card, and the content layer later still: among siblings of equal
    // z the content paints over the card and the card over the glass.
    glassPane_ = new PopupGlassPane(fade_);
    glassPane_->setVisible(false);
    card_ = new PopupCardItem(fade_);
}

PopupMorph::~PopupMorph() = default;

// Null until the first geometry change has made the layer, so content can only be placed after
// that. A layer without a slot takes the content itself.
QQuickItem *PopupMorph::contentParent() const
{
    return slot_ != nullptr ? slot_ : contentLayer_;
}

void PopupMorph::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    if (contentLayer_ == nullptr) {
        // Made once the morph stands in the scene, where the engine is.
        contentLayer_ = makePopupContentLayer(fade_);
        if (contentLayer_ == nullptr) {
            // The plain item still shows the content, but has no blur and gives the card no
            // picture to draw from.
            contentLayer_ = new QQuickItem(fade_);
            contentLayer_->setParentItem(fade_);
        } else {
            contentLayer_->setProperty("roomSigma", popupContentSigma);
            slot_ = contentLayer_->property("slot").value<QQuickItem *>();
            card_->setPicture(contentLayer_->property("picture").value<QQuickItem *>());
        }
        // applyFrame() works out position and scale from the top left corner; the default centre
        // origin would shift scaled content.
        contentLayer_->setTransformOrigin(QQuickItem::TopLeft);
    }
    fade_->setSize(size());
    card_->setSize(size());
    contentLayer_->setSize(size());
    refresh();
}

void PopupMorph::setAnchor(const QRectF &anchor)
{
    if (anchor == anchor_) {
        return;
    }
    anchor_ = anchor;
    refresh();
}

void PopupMorph::setAnimation(AnimationValue *animation)
{
    if (animation == animation_) {
        return;
    }
    // The old animation must let go first, or its signals would go on driving this popup.
    disconnect(valueConnection_);
    disconnect(statusConnection_);
    animation_ = animation;
    if (animation != nullptr) {
        valueConnection_ = connect(animation, &AnimationValue::valueChanged, this, &PopupMorph::refresh);
        statusConnection_ = connect(animation, &AnimationValue::statusChanged, this, &PopupMorph::followStatus);
    }
    // Goes through the status, not straight to refresh(), so that an animation already running in
    // reverse starts the closing. With no animation the popup counts as completed at value 1.
    followStatus();
}

void PopupMorph::setPlatter(bool platter)
{
    if (platter == platter_) {
        return;
    }
    // A frame already frozen for closing keeps the platter setting it was built with.
    platter_ = platter;
    refresh();
}

void PopupMorph::setSourceColor(const QColor &color)
{
    if (color == sourceColor_) {
        return;
    }
    sourceColor_ = color;
    refresh();
}

void PopupMorph::setSourceImage(PopupSourceImage *image)
{
    if (image == sourceImage_) {
        return;
    }
    disconnect(imageConnection_);
    sourceImage_ = image;
    if (image != nullptr) {
        imageConnection_ = connect(image, &PopupSourceImage::changed, this, &PopupMorph::refresh);
    }
    refresh();
}

void PopupMorph::setSurfaceColor(const QColor &color)
{
    if (color == surfaceColor_) {
        return;
    }
    surfaceColor_ = color;
    refresh();
}

void PopupMorph::setShadows(const std::vector<BoxShadow> &shadows)
{
    if (shadows == shadows_) {
        return;
    }
    shadows_ = shadows;
    refresh();
}

void PopupMorph::setGlass(const std::optional<PopupGlass> &glass)
{
    if (glass == glass_) {
        return;
    }
    glass_ = glass;
    refresh();
}

void PopupMorph::setBackdrop(QQuickItem *backdrop)
{
    glassPane_->setBackdrop(backdrop);
}

double PopupMorph::closingFade() const
{
    return fade_->value();
}

QRectF PopupMorph::localAnchor() const
{
    // Subtracts the morph's own position: an anchor at (120, 300) under a morph at (100, 280) lies
    // at (20, 20) here. This holds while the morph's parent shares the navigator's origin.
    return anchor_.translated(-position());
}

void PopupMorph::followStatus()
{
    const AnimationStatus status = animation_ ? animation_->status() : AnimationStatus::completed;
    if (status == AnimationStatus::reverse) {
        // The frame the popup stood at when it turned back is kept.
        if (!closing_) {
            // Only the first reverse status freezes the frame; a repeated one must not replace it
            // with a later value.
            closing_ = true;
            startValue_ = animation_->value();
            // Turned back at 0.6, the popup keeps its opening frame for 0.6. Turned back from 1 it
            // keeps none, which applyFrame() draws as the content alone.
            kept_ = startValue_ < 1 ? std::optional<PopupFrame>(popupMotion::openingFrame(startValue_, platter_))
                                    : std::nullopt;
        }
    } else {
        // Any status but reverse drops the frozen frame, so a popup reopened in mid-closing
        // follows the opening frames again from its current value.
        closing_ = false;
        kept_.reset();
    }
    refresh();
}

void PopupMorph::refresh()
{
    if (contentLayer_ == nullptr) {
        return;
    }
    const double value = animation_ ? animation_->value() : 1.0;
    const QRectF anchor = localAnchor();
    const bool hasImage = sourceImage_ != nullptr;
    if (!closing_) {
        // An interrupted closing may have left the fade and scale partway; both go back to rest
        // here.
        fade_->setValue(1);
        scale_->set({}, 1);
        applyFrame(value < 1 ? std::optional<PopupFrame>(popupMotion::openingFrame(value, platter_)) : std::nullopt,
            false, anchor);
        return;
    }
    const double p = popupClosingProgress(value, startValue_);
    if (hasImage) {
        fade_->setValue(1);
        scale_->set({}, 1);
        // With nothing kept, a default PopupFrame is the start of the way back.
        applyFrame(popupMotion::returningFrame(kept_.value_or(PopupFrame{}), p), true, anchor);
        return;
    }
    // Without a picture the frozen frame shrinks towards the anchor and fades.
    const double e = motionCurves::easeOut(p);
    // The anchor may lie outside the box, so the point is held to its edges: a centre at x = -30
    // becomes 0.
    const QPointF centre(std::clamp(anchor.center().x(), 0.0, width()), std::clamp(anchor.center().y(), 0.0, height()));
    fade_->setValue(1 - e);
    // Halfway through the eased closing (e = 0.5) the popup stands at opacity 0.5 and scale 0.9;
    // it ends at 0 and 0.8.
    scale_->set(centre, 1 + (0.8 - 1) * e);
    applyFrame(kept_, false, anchor);
}

// Gathers the whole look in locals that start from the resting state and writes them out at the
// end, so a branch that leaves something alone resets it and nothing lingers from the previous
// frame.
void PopupMorph::applyFrame(const std::optional<PopupFrame> &frame, bool returning, const QRectF &anchor)
{
    frame_ = frame;
    const QSizeF box = size();
    const bool awaitingImage = sourceImage_ != nullptr && !sourceImage_->image().has_value();
    PopupCardItem::State state;
    std::optional<PopupGlassPane::Look> glassLook;
    bool layered = false;
    double opacity = 1;
    double sigma = 0;
    PopupContentTransform transform;
    bool visible = true;
    drawsAnything_ = true;
    if (!frame) {
        cardRect_ = QRectF(QPointF(0, 0), box);
        cardRadius_ = 24;
    } else {
        const QRectF card = popupCardRect(anchor, box, *frame);
        const double r = popupCardRadius(anchor, frame->grow);
        cardRect_ = card;
        cardRadius_ = r;
        if (awaitingImage) {
            // No half-drawn popup before the capture has its picture.
            drawsAnything_ = false;
            visible = false;
        } else if (!frame->platter && !box.isEmpty()) {
            // Without a platter no card is drawn: the content itself is fitted to the card's
            // rectangle.
            transform = popupContentTransform(box, card, false);
        } else {
            // Colours, shadows and glass need a share from 0 to 1; the rectangle and radius above
            // take the frame's growth unclamped.
            const double g = std::clamp(frame->grow, 0.0, 1.0);
            // Below 1 only when shrinking away without glass: a frozen content share of 0.4 leaves
            // the fill and shadows at 0.6.
            const double f = closing_ && !returning && !glass_ ? 1 - frame->content : 1.0;
            state.rect = card;
            state.radius = r;
            state.shadows = shadows_;
            state.shadowStrength = g * f;
            PopupCardNode::Picture picture;
            picture.rect = card;
            picture.radius = r;
            if (glass_) {
                PopupGlassPane::Look look;
                look.radius = r;
                look.style = LiquidGlassStyle::lerp(glass_->from, glass_->to, g).copyWith(glass_->to.blur);
                // The held area covers box and anchor plus a tenth of the longer side, 30 around a
                // 200 by 300 box. Moving it into the card's coordinates keeps it still in the
                // morph while the card grows.
                const QRectF reach = QRectF(QPointF(0, 0), box).united(anchor);
                const double grow = 0.1 * std::max(box.width(), box.height());
                look.hold = reach.adjusted(-grow, -grow, grow, grow).translated(-card.topLeft());
                look.rim = glass_->rim.scale(g);
                glassLook = look;
                picture.fill = sourceColor_;
                // Over glass the anchor's colour only fades out: at g = 0.25 it has 0.75 of its
                // alpha left.
                picture.fill.setAlphaF(float(sourceColor_.alphaF() * (1 - g)));
                picture.rim = glass_->rim.scale(g);
            } else {
                const auto mix = [g](float a, float b) { return float(a + (b - a) * g); };
                const QColor from = sourceColor_.toRgb();
                const QColor to = surfaceColor_.toRgb();
                picture.fill = QColor::fromRgbF(mix(from.redF(), to.redF()), mix(from.greenF(), to.greenF()),
                    mix(from.blueF(), to.blueF()), float(mix(from.alphaF(), to.alphaF()) * f));
            }
            if (sourceImage_ != nullptr && sourceImage_->image() && frame->content < 1) {
                picture.image = sourceImage_->image();
                // The picture keeps the anchor's size and stays centred on the card instead of
                // stretching with it. Its opacity is the content's complement, 0.7 at a content
                // share of 0.3.
                picture.imageRect = QRectF(QPointF(0, 0), anchor.size());
                picture.imageRect.moveCenter(card.center());
                picture.imageOpacity = 1 - frame->content;
            }
            state.picture = picture;
            if (frame->content > 0 && !box.isEmpty()) {
                transform = popupContentTransform(box, card, returning);
                opacity = frame->content;
                // The blur clears as the content appears: at a share of 0.25 it is 0.75 * 8 = 6.
                sigma = (1 - frame->content) * popupContentSigma;
                // Opening, the content is clipped to the card: drawn from its picture.
                layered = !returning;
            } else {
                visible = false;
            }
        }
    }
    // Must be read before the state is moved into the card below.
    drawsCard_ = state.picture.has_value() || state.shadowStrength > 0;
    if (layered) {
        const QRectF area = contentLayer_->property("area").toRectF();
        state.content = true;
        state.clip = true;
        state.contentOpacity = opacity;
        // Maps the pictured area from the layer to the morph: with origin (20, 10) and scale 0.5,
        // a corner at (-24, -24) lands at (8, -2).
        state.contentRect = QRectF(transform.origin + area.topLeft() * transform.scale, area.size() * transform.scale);
    }
    card_->setState(std::move(state));
    glassPane_->setVisible(glassLook.has_value());
    if (glassLook) {
        glassPane_->setPosition(cardRect_.topLeft());
        glassPane_->setSize(cardRect_.size());
        glassPane_->setLook(*glassLook);
    }
    layered_ = layered;
    contentOpacity_ = visible ? opacity : 0;
    contentSigma_ = sigma;
    contentLayer_->setProperty("layered", layered);
    contentLayer_->setProperty("sigma", sigma);
    contentLayer_->setVisible(visible);
    // A layered content gets its opacity from the card, so the layer stays at 1 or the fade would
    // apply twice.
    contentLayer_->setOpacity(layered ? 1 : opacity);
    contentLayer_->setPosition(transform.origin);
    contentLayer_->setScale(transform.scale);
}

} // namespace tovrin
