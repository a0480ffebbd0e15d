/*
 * Grows a page out of an element of the page below and shrinks it back, moving the live element
 * into the route while it is drawn there. The route derives progress, fade and settled from its
 * animation, and the transition item reads them in refresh to place a clipped rectangle, the
 * element and the page. A push measures and captures the element; a pop without a drag-back
 * measures again a frame later. Dismissal, drag-back, disposal and destruction share one return
 * path. The QML entry points meet in one free function that pushes the route and hands the page
 * its close function.
 */
#include "ui/open_container/open_container.h"

#include "common/async/run_after_frame.h"
#include "ui/dialog/alert_route.h"
#include "ui/navigator/input_block.h"
#include "ui/navigator/item_engine.h"
#include "ui/navigator/navigator.h"
#include "ui/open_container/container_values.h"
#include "ui/surface/surface_level.h"
#include "ui/theme/theme_controller.h"

#include <QQmlEngine>
#include <QQuickWindow>
#include <QSGRectangleNode>

#include <utility>

namespace tovrin {

namespace {

/// What a page's closeContainer calls.
class PageCloser : public QObject {
    Q_OBJECT

public:
    // Parented to the page and deleted with it, so page_ can stay a plain pointer.
    explicit PageCloser(QQuickItem *page)
        : QObject(page)
        , page_(page)
    {
        // The page deletes this object, so the JavaScript collector must not.
        QQmlEngine::setObjectOwnership(this, QQmlEngine::CppOwnership);
    }
    Q_INVOKABLE void close(const QVariant &result) { OpenContainers::close(page_, result); }

private:
    QQuickItem *page_;
};

QColor mixColor(const QColor &a, const QColor &b, double t)
{
    const auto mix = [t](float x, float y) { return x + (y - x) * float(t); };
    return QColor::fromRgbF(
        mix(a.redF(), b.redF()), mix(a.greenF(), b.greenF()), mix(a.blueF(), b.blueF()), mix(a.alphaF(), b.alphaF()));
}

// Position and size are mixed separately: x 20, width 100 towards x 0, width 400 at t 0.25 gives x
// 15, width 175.
QRectF mixRect(const QRectF &a, const QRectF &b, double t)
{
    const auto mix = [t](double x, double y) { return x + (y - x) * t; };
    return {mix(a.x(), b.x()), mix(a.y(), b.y()), mix(a.width(), b.width()), mix(a.height(), b.height())};
}

/// Hands the item a function as its property `name`, when it declares one.
void handFunction(QObject *item, const char *name, const QJSValue &function)
{
    // Without this check setProperty would add a dynamic property that the item's QML does not
    // see.
    if (item->metaObject()->indexOfProperty(name) >= 0) {
        item->setProperty(name, QVariant::fromValue(function));
    }
}

} // namespace

ContainerTransition::ContainerTransition(OpenContainerRoute *route, QQuickItem *parent)
    : QQuickItem(parent)
    , route_(route)
    , clip_(new QQuickItem(this))
    , closed_(new QQuickItem(clip_))
    , open_(nullptr)
    , pageBlock_(nullptr)
{
    setParentItem(parent);
    setFlag(ItemHasContents);
    clip_->setParentItem(this);
    clip_->setClip(true);
    closed_->setParentItem(clip_);
    // The default origin is the centre, and scaling about it would pull the element away from the
    // rectangle's corner.
    closed_->setTransformOrigin(QQuickItem::TopLeft);
    // The closed element is only drawn: what the pointer reaches is the page.
    new InputBlock(clip_);
    // Created after the first block and so stacked above it: a press the page lets through lands
    // on the block, not on the closed element.
    open_ = new QQuickItem(clip_);
    open_->setParentItem(clip_);
    // Stacked last, so while it is visible it gets a press before the page does.
    pageBlock_ = new InputBlock(clip_);
    refresh();
}

double ContainerTransition::fade() const
{
    return route_ ? route_->fade() : 1.0;
}

// The measured rectangle is in the navigator's coordinates and the box in this item's, so the mix
// holds only while this item covers the navigator from its origin.
QRectF ContainerTransition::currentRect() const
{
    const QRectF box(QPointF(0, 0), size());
    if (!route_ || route_->settled()) {
        return box;
    }
    const std::optional<QRectF> closed = route_->knownClosedRect();
    // A closed rectangle at 20,100 of 200x50 and a box of 400x800 give 10,50 and 300x425 at
    // progress 0.5. With nothing measured yet both ends are the box, and the rectangle does not
    // grow.
    return mixRect(closed.value_or(box), box, route_->progress());
}

void ContainerTransition::setColors(const QColor &closed, const QColor &open, const QColor &settled)
{
    closedColor_ = closed;
    openColor_ = open;
    settledColor_ = settled;
    update();
}

void ContainerTransition::refresh()
{
    const QRectF rect = currentRect();
    const bool settled = !route_ || route_->settled();
    const double f = fade();
    clip_->setPosition(rect.topLeft());
    clip_->setSize(rect.size());
    // The children that are not the two slots are the input blocks; they cover the rectangle as it
    // grows.
    for (QQuickItem *child : clip_->childItems()) {
        if (child != closed_ && child != open_) {
            child->setSize(rect.size());
        }
    }
    // The page has its final size from the start and the clip uncovers it, so it is not laid out
    // again on each tick.
    open_->setSize(size());
    open_->setOpacity(f);
    // Until the page begins to show, a press inside reaches nothing.
    pageBlock_->setVisible(f <= 0);
    const std::optional<QRectF> closed = route_ ? route_->knownClosedRect() : std::nullopt;
    closed_->setVisible(!settled && route_ && route_->captured());
    if (closed) {
        closed_->setSize(closed->size());
        // One factor serves both axes: a closed width of 200 in a rectangle 300 wide scales by
        // 1.5, and whatever then exceeds the rectangle's height is clipped. A zero width keeps the
        // scale at 1.
        closed_->setScale(closed->width() > 0 ? rect.width() / closed->width() : 1.0);
    }
    update();
    emit updated();
}

void ContainerTransition::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    // The rectangle is in this item's own coordinates, so a move alone changes nothing here.
    if (newGeometry.size() != oldGeometry.size()) {
        refresh();
    }
}

QSGNode *ContainerTransition::updatePaintNode(QSGNode *old, UpdatePaintNodeData *)
{
    if (window() == nullptr || width() <= 0 || height() <= 0) {
        // The scene graph hands the old node over here; returning null without deleting it would
        // leak it.
        delete old;
        return nullptr;
    }
    auto *node = static_cast<QSGRectangleNode *>(old);
    if (node == nullptr) {
        node = window()->createRectangleNode();
    }
    const bool settled = !route_ || route_->settled();
    node->setRect(currentRect());
    node->setColor(settled ? settledColor_ : mixColor(closedColor_, openColor_, fade()));
    return node;
}

OpenContainerRoute::OpenContainerRoute(QQuickItem *hideable, QQuickItem *closedContent, PageSpec page, QObject *parent)
    : PageRoute(Kind::container, std::move(page), parent)
    , hideable_(hideable)
    , content_(closedContent)
{
    // The page sits inside the transition, which also draws the element.
    setPageWrapper([this](QQuickItem *parentItem) -> QQuickItem * {
        // takeMeasurements captures the element only once transition_ is set, so the page has to
        // be built before didPush.
        transition_ = new ContainerTransition(this, parentItem);
        fillParent(transition_);
        const ColorScheme &scheme = ThemeController::instance().theme().colorScheme;
        const QColor fill = SurfaceLevelExt::colorOf(SurfaceLevel::page, scheme);
        // Both transition colours are the same fill, so the rectangle keeps one colour while it
        // grows and changes to the canvas or surface colour on settling.
        transition_->setColors(fill, fill, ThemeController::instance().theme().canvasColor.value_or(scheme.surface()));
        return transition_->openSlot();
    });
    connect(this, &PageRoute::dragBackChanged, this, [this] {
        // A drag-back hands the element back at once: the page only slides.
        if (dragBack()) {
            returnClosedChild();
        }
    });
}

OpenContainerRoute::~OpenContainerRoute()
{
    // The element has to leave before the route's items go, or it would be left without a visual
    // parent. After dispose this finds nothing to return.
    returnClosedChild();
}

bool OpenContainerRoute::transitionWasInterrupted() const
{
    return containerValues::transitionWasInterrupted(older_, newer_);
}

// Depends on the statuses followStatus records as well as on the current one, so they must be up
// to date before the transition is refreshed.
bool OpenContainerRoute::closing() const
{
    return containerValues::closing(animation()->status(), transitionWasInterrupted());
}

double OpenContainerRoute::progress() const
{
    return containerValues::progress(animation()->value(), closing());
}

bool OpenContainerRoute::settled() const
{
    return containerValues::settled(animation()->status(), dragBack());
}

double OpenContainerRoute::fade() const
{
    return containerValues::fade(animation()->value(), settled(), closing());
}

void OpenContainerRoute::buildContent(QQuickItem *layer)
{
    // Outside the growing rectangle a press reaches nothing either.
    barrier_ = new ModalBarrier(false, {}, layer);
    // The barrier is made before the base builds the page, which puts it beneath the page in the
    // layer.
    fillParent(barrier_);
    PageRoute::buildContent(layer);
    if (AnimationValue *a = animation()) {
        connect(a, &AnimationValue::statusChanged, this, &OpenContainerRoute::followStatus);
    }
}

void OpenContainerRoute::updateTransition()
{
    PageRoute::updateTransition();
    if (transition_) {
        transition_->refresh();
    }
}

// Shifts the status history first, since closing() compares the last two entries. On the first
// change older_ stays empty; after a second one it holds the first.
void OpenContainerRoute::followStatus()
{
    older_ = newer_;
    newer_ = animation()->status();
    if (newer_ == AnimationStatus::dismissed) {
        returnClosedChild();
    } else if (newer_ == AnimationStatus::completed && !captured_) {
        // Without a capture the element still sits in the page below. It is hidden there, and
        // hidden_ tells returnClosedChild to show it again.
        hideClosedContent(true);
    }
    updateTransition();
}

// Runs at the push and after a pop. The rectangle is measured both times, but captured_ keeps the
// element from being moved twice, which would overwrite its remembered position and neighbour. An
// early return leaves the last rectangle in force.
void OpenContainerRoute::takeMeasurements()
{
    Navigator *nav = navigator();
    if (nav == nullptr || nav->window() == nullptr || !hideable_ || hideable_->window() == nullptr) {
        return;
    }
    // Measures the place and not the element, which may already be inside the route.
    closedRect_ = hideable_->mapRectToItem(nav, hideable_->boundingRect());
    if (content_ && !captured_ && transition_) {
        contentPosition_ = content_->position();
        contentNext_ = nullptr;
        // Child order decides stacking, so the next sibling marks the element's level. Among a,
        // element, b it is b; when the element is last it stays null, and the element returns on
        // top.
        const QList<QQuickItem *> siblings = hideable_->childItems();
        const qsizetype at = siblings.indexOf(content_.data());
        if (at >= 0 && at + 1 < siblings.size()) {
            contentNext_ = siblings.at(at + 1);
        }
        // One move, so the element is never in both places in a frame.
        content_->setParentItem(transition_->closedSlot());
        content_->setPosition({0, 0});
        // followStatus may have hidden the element in its place, but here it has to be drawn.
        content_->setVisible(true);
        hidden_ = false;
        captured_ = true;
    }
    emit closedChanged();
    updateTransition();
}

void OpenContainerRoute::hideClosedContent(bool hidden)
{
    if (content_ && !captured_) {
        content_->setVisible(!hidden);
        hidden_ = hidden;
    }
}

// May be called repeatedly: the flags are cleared before the signal goes out, so a later call, or
// one from a connected slot, finds nothing to do.
void OpenContainerRoute::returnClosedChild()
{
    if (content_ && captured_) {
        if (hideable_) {
            content_->setParentItem(hideable_);
            content_->setPosition(contentPosition_);
            // The neighbour may have been deleted or moved elsewhere meanwhile, and stackBefore
            // works only between siblings.
            if (contentNext_ && contentNext_->parentItem() == hideable_) {
                content_->stackBefore(contentNext_);
            }
        } else {
            // Its place went while the page was open: it goes too.
            content_->setParentItem(nullptr);
            content_->setVisible(false);
        }
        content_->setScale(1);
    }
    if (content_ && hidden_) {
        content_->setVisible(true);
    }
    const bool changed = captured_;
    captured_ = false;
    hidden_ = false;
    if (changed) {
        emit closedChanged();
        updateTransition();
    }
}

void OpenContainerRoute::didPush()
{
    // Comes first, so the transition has its starting rectangle before the base goes on with the
    // push.
    takeMeasurements();
    PageRoute::didPush();
}

bool OpenContainerRoute::didPop(const QVariant &result)
{
    if (!dragBack()) {
        // The list may have scrolled while the page was open: shrink into
        // where the element is by the time the close starts drawing.
        runAfterNextFrame([route = QPointer<OpenContainerRoute>(this)] {
            // The route may be gone by the time that frame has passed.
            if (route) {
                route->takeMeasurements();
            }
        });
    }
    return PageRoute::didPop(result);
}

void OpenContainerRoute::dispose()
{
    returnClosedChild();
    PageRoute::dispose();
}

OpenContainerRoute *openContainer(
    QQuickItem *hideable, QQuickItem *closedContent, PageSpec page, std::function<void(const QVariant &)> onClosed)
{
    Navigator *nav = Navigator::of(hideable);
    if (nav == nullptr) {
        qWarning("openContainer: no navigator above the element");
        return nullptr;
    }
    auto *route = new OpenContainerRoute(hideable, closedContent, std::move(page));
    if (onClosed) {
        // Attached before the push, so a close that follows at once still reaches the callback.
        route->popped().whenComplete(std::move(onClosed));
    }
    nav->push(route);
    // The page is read after the push, so code it ran during the push saw closeContainer at its
    // own initial value.
    QQuickItem *made = route->page();
    QQmlEngine *engine = made != nullptr ? engineOf(made) : nullptr;
    if (engine != nullptr) {
        // closeContainer(result) closes this page's route with the result.
        auto *closer = new PageCloser(made);
        // The outer function binds the closer, which leaves the page with a function that takes
        // just the result.
        QJSValue bind = engine->evaluate(
            QStringLiteral("(function (closer) { return function (result) { closer.close(result); }; })"));
        handFunction(made, "closeContainer", bind.call({engine->newQObject(closer)}));
    }
    return route;
}

OpenContainer::OpenContainer(QQuickItem *parent)
    : QQuickItem(parent)
{
}

// Before completion the builder is only stored, and componentComplete builds from it. Once content
// exists, a new builder changes the property but not the content.
void OpenContainer::setClosedBuilder(QQmlComponent *builder)
{
    if (builder == closedBuilder_) {
        return;
    }
    closedBuilder_ = builder;
    emit buildersChanged();
    if (isComponentComplete()) {
        buildClosed();
    }
}

void OpenContainer::setOpenBuilder(QQmlComponent *builder)
{
    if (builder == openBuilder_) {
        return;
    }
    openBuilder_ = builder;
    emit buildersChanged();
}

void OpenContainer::componentComplete()
{
    QQuickItem::componentComplete();
    buildClosed();
}

void OpenContainer::buildClosed()
{
    if (content_ || !closedBuilder_) {
        return;
    }
    QQuickItem *item = createItem(closedBuilder_, {}, this);
    if (item == nullptr) {
        return;
    }
    if (QQmlEngine *engine = engineOf(this); engine != nullptr) {
        handFunction(item, "openContainer", engine->newQObject(this).property(QStringLiteral("openContainer")));
    }
    // Finishes the creation that createItem began. The function is handed over before this, so the
    // content's Component.onCompleted can already use it.
    closedBuilder_->completeCreate();
    content_ = item;
    // The place keeps the element's size while the element is away.
    const auto follow = [this] {
        if (content_) {
            // Implicit size goes up from the content and actual size comes down to it: content
            // that wants 200x50 in an item laid out at 300x50 becomes 300x50. This may re-enter
            // through widthChanged, which ends once the sizes stop changing.
            setImplicitSize(content_->implicitWidth(), content_->implicitHeight());
            content_->setSize({width(), height()});
        }
    };
    connect(item, &QQuickItem::implicitWidthChanged, this, follow);
    connect(item, &QQuickItem::implicitHeightChanged, this, follow);
    connect(this, &QQuickItem::widthChanged, this, follow);
    connect(this, &QQuickItem::heightChanged, this, follow);
    follow();
    emit closedContentChanged();
}

void OpenContainer::openContainer()
{
    if (!openBuilder_ || !content_) {
        return;
    }
    QPointer<OpenContainer> self = this;
    // The qualifier is needed because the method of the same name hides the free function. The
    // callback holds a QPointer, since the route can outlast this item.
    tovrin::openContainer(this, content_, PageSpec{openBuilder_, {}}, [self](const QVariant &result) {
        if (self) {
            emit self->closed(result);
        }
    });
}

OpenContainers *OpenContainers::create(QQmlEngine *, QJSEngine *)
{
    return new OpenContainers();
}

void OpenContainers::open(QQuickItem *hideable, QQuickItem *content, QQmlComponent *page, const QJSValue &done)
{
    if (hideable == nullptr || content == nullptr || page == nullptr) {
        qWarning("OpenContainers.open: an element, its content and a page are needed");
        return;
    }
    QPointer<QQmlEngine> engine = engineOf(hideable);
    tovrin::openContainer(hideable, content, PageSpec{page, {}}, [done, engine](const QVariant &result) mutable {
        if (done.isCallable() && engine) {
            // A null result becomes undefined, so a script can tell it as a missing argument. The
            // engine is checked above because it may be gone when the page closes.
            done.call({result.isNull() ? QJSValue(QJSValue::UndefinedValue) : engine->toScriptValue(result)});
        }
    });
}

bool OpenContainers::close(QQuickItem *page, const QVariant &result)
{
    auto *route = qobject_cast<OpenContainerRoute *>(Navigator::routeOf(page));
    Navigator *nav = route != nullptr ? route->navigator() : nullptr;
    // pop acts on the navigator's current route, so closing a covered page would close the one
    // above it instead. False means that nothing was popped.
    if (nav == nullptr || !route->isCurrent()) {
        return false;
    }
    return nav->pop(result);
}

} // namespace tovrin

#include "open_container.moc"
