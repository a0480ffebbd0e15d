#include "ui/popup/popup_menu_card.h"

#include "ui/popup/popup_card_node.h"

#include <QQmlComponent>
#include <QQmlEngine>

#include <algorithm>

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
/// children.
class PopupMenuCard::Holder : public QQuickItem {
public:
    explicit Holder(PopupMenuCard *card)
        : QQuickItem(card)
        , card_(card)
    {
        setParentItem(card);
        setClip(true);
    }
    [[nodiscard]] bool contains(const QPointF &point) const override { return card_->visibleRect().contains(point); }

private:
    PopupMenuCard *card_;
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
    return !rect.isEmpty() && picture_ && rect != QRectF(QPointF(0, 0), size());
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

void PopupMenuCard::itemChange(ItemChange change, const ItemChangeData &value)
{
    QQuickItem::itemChange(change, value);
    if (change == ItemSceneChange && value.window != nullptr) {
        ensurePicture();
        refresh();
    }
}

void PopupMenuCard::ensurePicture()
{
    if (picture_) {
        return;
    }
    QQmlEngine *engine = nullptr;
    for (const QQuickItem *node = this; node != nullptr && engine == nullptr; node = node->parentItem()) {
        engine = qmlEngine(node);
    }
    if (engine == nullptr) {
        return;
    }
    QQmlComponent component(engine);
    component.setData("import QtQuick\nShaderEffectSource { visible: false; live: true; textureMirroring: "
                      "ShaderEffectSource.NoMirroring }",
        QUrl());
    QObject *object = component.create(engine->rootContext());
    auto *picture = qobject_cast<QQuickItem *>(object);
    if (picture == nullptr) {
        delete object;
        return;
    }
    QQmlEngine::setObjectOwnership(picture, QQmlEngine::CppOwnership);
    picture->setParent(this);
    picture->setParentItem(this);
    picture_ = picture;
    painter_->setPicture(picture);
}

void PopupMenuCard::refresh()
{
    const QRectF rect = visibleRect();
    const double r = radius();
    const bool clipping = clipsContent();
    if (picture_) {
        picture_->setProperty("sourceItem", QVariant::fromValue<QQuickItem *>(clipping ? holder_ : nullptr));
        picture_->setProperty("hideSource", clipping);
    }
    PopupCardItem::State back;
    if (!rect.isEmpty()) {
        back.rect = rect;
        back.radius = r;
        if (!glass_ || !bare_) {
            back.shadows = shadows_;
            back.shadowStrength = 1;
            PopupCardNode::Picture picture;
            picture.rect = rect;
            picture.radius = r;
            picture.fill = glass_ ? QColor(Qt::transparent) : fill_;
            picture.rim = glass_ ? rim_ : std::nullopt;
            back.picture = picture;
        }
        if (clipping) {
            back.content = true;
            back.clip = true;
            back.contentOpacity = 1;
            back.contentRect = QRectF(QPointF(0, 0), size());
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
