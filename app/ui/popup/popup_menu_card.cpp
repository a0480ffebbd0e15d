#include "ui/popup/popup_menu_card.h"

#include "ui/popup/popup_card_node.h"
#include "ui/shape/outline_clip.h"

#include <algorithm>
#include <optional>
#include <utility>

namespace tovrin {

namespace {

// The menu level's inner padding: at grow 0 the card covers the row.
constexpr double menuCardInset = 8;

double menuCardLerp(double a, double b, double t)
{
    return a + (b - a) * t;
}

} // namespace

QRectF popupMenuCardRect(QSizeF box, const std::optional<PopupSourceRow> &row, double grow)
{
    const QRectF whole(QPointF(0, 0), box);
    if (!row) {
        return whole;
    }
    const QRectF from(QPointF(menuCardInset, row->top), QPointF(box.width() - menuCardInset, row->top + row->height));
    return QRectF(QPointF(menuCardLerp(from.left(), whole.left(), grow), menuCardLerp(from.top(), whole.top(), grow)),
        QPointF(menuCardLerp(from.right(), whole.right(), grow), menuCardLerp(from.bottom(), whole.bottom(), grow)));
}

double popupMenuCardRadius(const std::optional<PopupSourceRow> &row, double grow)
{
    return row ? std::max(0.0, menuCardLerp(16, 24, grow)) : 24.0;
}

/// The content's item: it clips (to the box) so that a point it does not
/// contain, outside the card's visible rectangle, reaches none of its
/// children. While the card is smaller than its box, the clip follows the
/// card's outline: the content is drawn directly, through no picture of it,
/// so a growing card renders no layer.
class PopupMenuCard::Holder : public QQuickItem {
public:
    explicit Holder(PopupMenuCard *card)
        : QQuickItem(card)
        , card_(card)
    {
        setParentItem(card);
        setClip(true);
        setFlag(ItemHasContents);
    }
    [[nodiscard]] bool contains(const QPointF &point) const override { return card_->visibleRect().contains(point); }

    /// The outline the content is clipped to (none: the box).
    void setOutline(const std::optional<std::pair<QRectF, double>> &outline)
    {
        if (outline == outline_) {
            return;
        }
        outline_ = outline;
        update();
    }

protected:
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override
    {
        QQuickItem::geometryChange(newGeometry, oldGeometry);
        // Qt sets the clip back to the new box: the outline goes on again.
        if (newGeometry.size() != oldGeometry.size()) {
            update();
        }
    }
    QSGNode *updatePaintNode(QSGNode *node, UpdatePaintNodeData *data) override
    {
        if (outline_) {
            OutlineClip::shapeItemClip(data, outline_->first, AppRadius::all(outline_->second));
        } else {
            OutlineClip::shapeItemClip(data, boundingRect(), AppRadius{});
        }
        // Nothing of its own is drawn.
        return node;
    }

private:
    PopupMenuCard *card_;
    std::optional<std::pair<QRectF, double>> outline_;
};

PopupMenuCard::PopupMenuCard(QQuickItem *parent)
    : QQuickItem(parent)
    , glassPane_(new PopupGlassPane(this))
    , holder_(nullptr)
    , painter_(new PopupCardItem(this))
    , dimmer_(nullptr)
{
    glassPane_->setVisible(false);
    holder_ = new Holder(this);
    dimmer_ = new PopupCardItem(this);
    dimmer_->setZ(1);
}

PopupMenuCard::~PopupMenuCard() = default;

QQuickItem *PopupMenuCard::holder() const
{
    return holder_;
}

QQmlListProperty<QObject> PopupMenuCard::content()
{
    return holder_->property("data").value<QQmlListProperty<QObject>>();
}

template <typename T> static bool assignMenuCard(T &field, const T &value)
{
    if (field == value) {
        return false;
    }
    field = value;
    return true;
}

void PopupMenuCard::setGrow(double grow)
{
    if (assignMenuCard(grow_, grow)) {
        refresh();
    }
}

void PopupMenuCard::setSourceRow(const std::optional<PopupSourceRow> &row)
{
    if (assignMenuCard(sourceRow_, row)) {
        refresh();
    }
}

void PopupMenuCard::setShadows(const std::vector<BoxShadow> &shadows)
{
    if (assignMenuCard(shadows_, shadows)) {
        refresh();
    }
}

void PopupMenuCard::setShadowStrength(double strength)
{
    if (assignMenuCard(shadowStrength_, strength)) {
        refresh();
    }
}

void PopupMenuCard::setFill(const QColor &fill)
{
    if (assignMenuCard(fill_, fill)) {
        refresh();
    }
}

void PopupMenuCard::setDim(const QColor &dim)
{
    if (assignMenuCard(dim_, dim)) {
        refresh();
    }
}

void PopupMenuCard::setGlass(const std::optional<LiquidGlassStyle> &glass)
{
    if (assignMenuCard(glass_, glass)) {
        refresh();
    }
}

void PopupMenuCard::setRim(const std::optional<LiquidGlassRim> &rim)
{
    if (assignMenuCard(rim_, rim)) {
        refresh();
    }
}

void PopupMenuCard::setBare(bool bare)
{
    if (assignMenuCard(bare_, bare)) {
        refresh();
    }
}

QRectF PopupMenuCard::visibleRect() const
{
    return popupMenuCardRect(size(), sourceRow_, grow_);
}

double PopupMenuCard::radius() const
{
    return popupMenuCardRadius(sourceRow_, grow_);
}

bool PopupMenuCard::clipsContent() const
{
    const QRectF rect = visibleRect();
    if (rect.isEmpty()) {
        return false;
    }
    // The content keeps 8 of padding, with round-cornered rows: once the
    // card is within half a pixel of its box (or past it, as the spring
    // overshoots), the outline passes outside all it draws, as at rest,
    // and a clip would only cost the spring's long tail a stencil a frame.
    constexpr double slack = 0.5;
    const QSizeF box = size();
    return rect.left() > slack || rect.top() > slack || rect.right() < box.width() - slack
        || rect.bottom() < box.height() - slack;
}

bool PopupMenuCard::contains(const QPointF &point) const
{
    return visibleRect().contains(point);
}

void PopupMenuCard::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    holder_->setSize(size());
    painter_->setSize(size());
    dimmer_->setSize(size());
    refresh();
}

void PopupMenuCard::refresh()
{
    const QRectF rect = visibleRect();
    const double r = radius();
    const bool clipping = clipsContent();
    holder_->setOutline(clipping ? std::optional(std::pair(rect, r)) : std::nullopt);
    PopupCardItem::State back;
    if (!rect.isEmpty()) {
        back.rect = rect;
        back.radius = r;
        if (!glass_ || !bare_) {
            back.shadows = shadows_;
            back.shadowStrength = shadowStrength_;
            PopupCardNode::Picture picture;
            picture.rect = rect;
            picture.radius = r;
            picture.fill = glass_ ? QColor(Qt::transparent) : fill_;
            picture.rim = glass_ ? rim_ : std::nullopt;
            back.picture = picture;
        }
    }
    painter_->setState(std::move(back));
    const bool glass = glass_ && !bare_ && !rect.isEmpty();
    glassPane_->setVisible(glass);
    if (glass) {
        glassPane_->setPosition(rect.topLeft());
        glassPane_->setSize(rect.size());
        // The whole box holds the pane's capture while the card grows.
        glassPane_->setLook({r, *glass_, QRectF(QPointF(0, 0), size()).translated(-rect.topLeft()), rim_});
    }
    PopupCardItem::State over;
    if (dim_.alpha() > 0 && !rect.isEmpty()) {
        over.rect = rect;
        over.radius = r;
        PopupCardNode::Picture picture;
        picture.rect = rect;
        picture.radius = r;
        picture.fill = dim_;
        over.picture = picture;
    }
    dimmer_->setState(std::move(over));
    emit cardChanged();
}

} // namespace tovrin
