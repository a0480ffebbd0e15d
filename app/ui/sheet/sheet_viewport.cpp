/*
 * Negotiates a sheet's height between a model, the viewport and the content, then places the sheet
 * by a transform. Changes that affect height call `polish`, and `relayout` later runs the whole
 * exchange at once: the model gives a limit, SheetContent reports the height it takes, and the
 * sheet item is sized. Changes of presentation or cover skip this and just refresh the transform
 * through `placeSheet`. SheetContent asks for a new layout by clearing `lastLimit_` and polishing
 * the nearest viewport above it.
 */
#include "ui/sheet/sheet_viewport.h"

#include <QMatrix4x4>

#include <algorithm>

namespace tovrin {

namespace {

SheetViewport *sheetViewportAbove(const QQuickItem *item)
{
    for (QQuickItem *node = item != nullptr ? item->parentItem() : nullptr; node != nullptr;
         node = node->parentItem()) {
        if (auto *viewport = qobject_cast<SheetViewport *>(node)) {
            return viewport;
        }
    }
    return nullptr;
}

QQuickItem *sheetFirstChild(const QQuickItem *item)
{
    const QList<QQuickItem *> children = item->childItems();
    return children.isEmpty() ? nullptr : children.first();
}

} // namespace

SheetTransform::SheetTransform(SheetViewport *viewport)
    : QQuickTransform(viewport)
    , viewport_(viewport)
{
}

void SheetTransform::applyTo(QMatrix4x4 *matrix) const
{
    const SheetViewport::Placement placement = viewport_->placement();
    // QMatrix4x4 multiplies on the right, so points are scaled first and then moved; the offsets
    // are therefore in unscaled viewport pixels.
    matrix->translate(float(placement.dx), float(placement.dy));
    matrix->scale(float(placement.scale), float(placement.scale));
}

SheetViewport::SheetViewport(QQuickItem *parent)
    : QQuickItem(parent)
    , transform_(new SheetTransform(this))
{
}

SheetViewport::~SheetViewport()
{
    disconnect(modelConnection_);
    disconnect(presentationConnection_);
    disconnect(coverConnection_);
}

void SheetViewport::setModel(SheetModel *model)
{
    if (model == model_) {
        return;
    }
    disconnect(modelConnection_);
    model_ = model;
    if (model_ != nullptr) {
        modelConnection_ = connect(model_, &SheetModel::changed, this, [this] {
            // A change made by the negotiation itself is read by it.
            if (!inLayout_) {
                polish();
            }
        });
    }
    polish();
    emit modelChanged();
}

void SheetViewport::setKeyboard(double keyboard)
{
    if (keyboard == keyboard_) {
        return;
    }
    keyboard_ = keyboard;
    polish();
    emit keyboardChanged();
}

void SheetViewport::setPresentation(AnimationValue *presentation)
{
    if (presentation == presentation_) {
        return;
    }
    disconnect(presentationConnection_);
    presentation_ = presentation;
    if (presentation_ != nullptr) {
        // The animation leads to `placeSheet` and not to `polish`, so its steps move the sheet
        // without measuring the content again.
        presentationConnection_
            = connect(presentation_, &AnimationValue::valueChanged, this, &SheetViewport::placeSheet);
    }
    placeSheet();
    emit presentationChanged();
}

void SheetViewport::setCover(AnimationValue *cover)
{
    if (cover == cover_) {
        return;
    }
    disconnect(coverConnection_);
    cover_ = cover;
    if (cover_ != nullptr) {
        coverConnection_ = connect(cover_, &AnimationValue::valueChanged, this, &SheetViewport::placeSheet);
    }
    placeSheet();
    emit coverChanged();
}

void SheetViewport::setCovering(bool covering)
{
    if (covering == covering_) {
        return;
    }
    covering_ = covering;
    placeSheet();
    emit coveringChanged();
}

QQuickItem *SheetViewport::sheet() const
{
    return sheetFirstChild(this);
}

SheetViewport::Placement SheetViewport::placement() const
{
    const double first = model_ != nullptr ? model_->minHeight() : 0;
    const double a = std::max(sheetHeight_, first) + keyboard_;
    const double p = presentation_ != nullptr ? presentation_->value() : 1;
    const double c = covering_ && cover_ != nullptr ? cover_->value() : 0;
    Placement placement;
    placement.scale = 1 - coverShrink * c;
    placement.dx = width() / 2 * (1 - placement.scale);
    placement.dy = height() - a + std::max(first - sheetHeight_, 0.0) + (1 - p) * a - coverRise * c;
    return placement;
}

void SheetViewport::updatePolish()
{
    relayout();
}

// The order matters: `beginLayout` fixes the limit, the content reports its height against it, and
// then the model's height is read. `inLayout_` spans all calls that may make the model emit
// `changed`, as polishing from there would schedule another layout for changes this one already
// reads.
void SheetViewport::relayout()
{
    if (model_ == nullptr) {
        return;
    }
    inLayout_ = true;
    double limit = model_->beginLayout(height(), keyboard_);
    auto *content = qobject_cast<SheetContent *>(model_->content());
    // An empty `lastLimit` differs from every number, so a content that has reset it is laid out
    // again even at an unchanged limit.
    if (content != nullptr && (content->lastLimit() != limit || model_->pendingMeasure())) {
        content->layoutContent();
    }
    const double h = model_->height();
    layoutSheet(h);
    // If the model releases its limit, the content is measured a second time against the new one,
    // while the sheet stays at h.
    if (content != nullptr && model_->releaseLimit()) {
        limit = model_->layoutLimit();
        content->layoutContent();
        layoutSheet(h);
    }
    model_->fitContent();
    const double h2 = model_->height();
    // A height changed by `fitContent` is applied in this pass if the content's limit reaches it;
    // otherwise the sheet keeps h for now.
    if (h2 != h && limit >= h2) {
        layoutSheet(h2);
    }
    model_->endLayout();
    inLayout_ = false;
    placeSheet();
}

void SheetViewport::layoutSheet(double height)
{
    if (QQuickItem *child = sheet()) {
        // The item's size is clamped to the viewport, and the inner maximum keeps the bounds in
        // order if the viewport's height is negative. `sheetHeight_` below keeps the unclamped
        // value, which `placement` works with.
        child->setSize({width(), std::clamp(height, 0.0, std::max(this->height(), 0.0))});
    }
    if (height != sheetHeight_) {
        sheetHeight_ = height;
        emit sheetHeightChanged();
    }
}

void SheetViewport::placeSheet()
{
    QQuickItem *child = sheet();
    // The transform is appended once per child; repeating it on each call would add it to the same
    // item again.
    if (child != nullptr && child != transformed_) {
        transform_->appendToItem(child);
        transformed_ = child;
    }
    transform_->changed();
}

void SheetViewport::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    if (newGeometry.size() != oldGeometry.size()) {
        polish();
    }
}

void SheetViewport::itemChange(ItemChange change, const ItemChangeData &data)
{
    QQuickItem::itemChange(change, data);
    if (change == ItemChildAddedChange) {
        polish();
    }
}

SheetContent::SheetContent(QQuickItem *parent)
    : QQuickItem(parent)
{
}

SheetContent::~SheetContent()
{
    for (const auto &connection : watchConnections_) {
        disconnect(connection);
    }
    // Another content may have registered with the model since, and its registration must survive
    // this one.
    if (model_ != nullptr && model_->content() == this) {
        model_->setContent(nullptr);
    }
}

void SheetContent::setModel(SheetModel *model)
{
    if (model == model_) {
        return;
    }
    if (model_ != nullptr && model_->content() == this) {
        model_->setContent(nullptr);
    }
    model_ = model;
    lastLimit_.reset();
    // Outside a window the content stays unregistered; `itemChange` registers it when it enters a
    // scene.
    if (model_ != nullptr && window() != nullptr) {
        model_->setContent(this);
    }
    contentChanged();
    emit modelChanged();
}

void SheetContentAttached::setFills(bool fills)
{
    if (fills != fills_) {
        fills_ = fills;
        emit fillsChanged();
    }
}

SheetContentAttached *SheetContent::qmlAttachedProperties(QObject *object)
{
    return new SheetContentAttached(object);
}

bool SheetContent::fills() const
{
    if (fills_) {
        return true;
    }
    const QQuickItem *item = contentItem();
    // Passing false looks the attached object up without creating one, so asking has no side
    // effect on the item.
    const auto *attached = item != nullptr
        ? qobject_cast<SheetContentAttached *>(qmlAttachedPropertiesObject<SheetContent>(item, false))
        : nullptr;
    return attached != nullptr && attached->fills();
}

QQuickItem *SheetContent::contentItem() const
{
    return contentItem_ != nullptr ? contentItem_.data() : child();
}

void SheetContent::setContentItem(QQuickItem *item)
{
    contentItem_ = item;
    // A null item makes `contentItem` fall back to the first child, so the watch is set on the
    // result and not on the argument.
    watch(contentItem());
    contentChanged();
}

void SheetContent::watch(QQuickItem *item)
{
    if (item == watched_) {
        return;
    }
    for (const auto &connection : watchConnections_) {
        disconnect(connection);
    }
    watchConnections_.clear();
    watched_ = item;
    if (item == nullptr) {
        return;
    }
    watchConnections_.push_back(connect(item, &QQuickItem::implicitHeightChanged, this, &SheetContent::contentChanged));
    // The attached flag may be set after the item is placed.
    if (auto *attached = qobject_cast<SheetContentAttached *>(qmlAttachedPropertiesObject<SheetContent>(item, false))) {
        watchConnections_.push_back(
            connect(attached, &SheetContentAttached::fillsChanged, this, &SheetContent::contentChanged));
    }
}

void SheetContent::setFills(bool fills)
{
    if (fills == fills_) {
        return;
    }
    fills_ = fills;
    contentChanged();
    emit fillsChanged();
}

QQuickItem *SheetContent::child() const
{
    return sheetFirstChild(this);
}

// Offered 500, content with an implicit height of 300 takes 300, one of 800 takes 500, and one
// that fills takes 500 in either case.
double SheetContent::heightAt(double room) const
{
    const QQuickItem *content = contentItem();
    if (content == nullptr) {
        return 0;
    }
    return fills() ? room : std::min(content->implicitHeight(), room);
}

void SheetContent::layoutContent()
{
    if (model_ == nullptr) {
        return;
    }
    const double limit = model_->layoutLimit();
    // Recorded before the child is looked up, so an empty content also counts as laid out at this
    // limit.
    lastLimit_ = limit;
    QQuickItem *content = child();
    if (content == nullptr) {
        return;
    }
    // The trial measure is answered first and resizes nothing; it just tells the model what height
    // the content would take in that room.
    if (const std::optional<double> measure = model_->takePendingMeasure()) {
        model_->measured(heightAt(*measure), *measure);
    }
    const double took = heightAt(limit);
    // The height is measured on `contentItem`, but the size goes to the first child, which may be
    // a wrapper around it.
    content->setSize({width(), took});
    model_->setContentHeight(took);
}

void SheetContent::contentChanged()
{
    // The content's height is learnt again at the viewport's next layout.
    lastLimit_.reset();
    // Without a viewport above, the cleared limit remains and takes effect at the first layout
    // under one.
    if (SheetViewport *viewport = sheetViewportAbove(this)) {
        viewport->polish();
    }
}

void SheetContent::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    // Just the width is passed on here; the child's height is set by `layoutContent`, from the
    // model's limit.
    if (QQuickItem *content = child(); content != nullptr && newGeometry.width() != oldGeometry.width()) {
        content->setWidth(newGeometry.width());
    }
}

void SheetContent::itemChange(ItemChange change, const ItemChangeData &data)
{
    QQuickItem::itemChange(change, data);
    switch (change) {
    case ItemSceneChange:
        if (model_ != nullptr) {
            // The window is null when the item leaves a scene, and the model must then let go of
            // this content unless it already holds another.
            if (data.window != nullptr) {
                model_->setContent(this);
            } else if (model_->content() == this) {
                model_->setContent(nullptr);
            }
        }
        break;
    case ItemChildAddedChange:
        if (QQuickItem *first = child()) {
            first->setWidth(width());
        }
        // The added child may be the first one and so become the measured item, which needs
        // watching before a new layout is requested.
        watch(contentItem());
        contentChanged();
        break;
    default:
        break;
    }
}

} // namespace tovrin
