/*
 * Turns a press on a target into an open popup and lets that same press carry on into it. Mouse
 * and touch events, the box's own or filtered from the target, go to a recognizer whose callbacks
 * open the route and pass later movement to its carried press. After a frame the box takes a
 * picture of the target, hands it to the route and hides the target until the popup is dismissed
 * or destroyed. The route may outlive the box, so the functions it is given hold guarded pointers.
 */
#include "ui/popup/common_popup_box.h"

#include "common/async/run_after_frame.h"
#include "ui/elastic/elastic_press.h"
#include "ui/env/kit_localizations.h"
#include "ui/liquid_glass/liquid_glass.h"
#include "ui/liquid_glass/liquid_glass_style.h"
#include "ui/navigator/navigator.h"
#include "ui/navigator/page_route.h"
#include "ui/popup/common_popup_route.h"
#include "ui/surface/surface_level.h"
#include "ui/surface/surface_scope.h"
#include "ui/theme/theme_controller.h"

#include <QMouseEvent>
#include <QPointingDevice>
#include <QQuickItemGrabResult>
#include <QQuickWindow>
#include <QTouchEvent>

#include <functional>
#include <vector>

namespace tovrin {

namespace {

// The first button (a Qt Quick Templates button) below the item, depth first.
QQuickItem *popupBoxFirstButton(QQuickItem *item)
{
    // A child is tested before its own descendants, and a branch is finished before the next
    // sibling. The item passed in is not tested itself.
    for (QQuickItem *child : item->childItems()) {
        if (child->inherits("QQuickAbstractButton")) {
            return child;
        }
        if (QQuickItem *found = popupBoxFirstButton(child)) {
            return found;
        }
    }
    return nullptr;
}

// Goes on below a pane it has found, so nested glass is listed too. Guarded pointers are used
// because the list is read again when the grab is ready, and a pane may be gone by then.
void popupBoxCollectGlass(QQuickItem *item, std::vector<QPointer<QQuickItem>> &out)
{
    for (QQuickItem *child : item->childItems()) {
        if (qobject_cast<LiquidGlass *>(child) != nullptr) {
            out.emplace_back(child);
        }
        popupBoxCollectGlass(child, out);
    }
}

bool popupBoxIsMouse(const QPointerEvent *event)
{
    // An event without a device counts as a mouse event.
    return event->pointingDevice() == nullptr || event->pointingDevice()->type() == QInputDevice::DeviceType::Mouse;
}

} // namespace

CommonPopupBoxState::CommonPopupBoxState(QQuickItem *parent)
    : QQuickItem(parent)
    , boundary_(new QQuickItem(this))
    , recognizer_(new PopupPressRecognizer(this))
{
    boundary_->setObjectName(QStringLiteral("popupBoxBoundary"));
    setAcceptedMouseButtons(Qt::LeftButton);
    setAcceptTouchEvents(true);
    // The target's button would otherwise take the press; with the filter on,
    // childMouseEventFilter sees it first.
    setFiltersChildMouseEvents(true);
    recognizer_->setCallbacks({
        [this] { return canOpen(); },
        [this](const PopupPointer &down) { handlePress(down); },
        [this](const PopupPointer &point) { handlePointerMove(point); },
        [this](const PopupPointer &point) { handlePointerUp(point); },
        [this] { handlePressCancel(); },
    });
    // The grab is kept only while the recognizer has accepted the press. Until then a surrounding
    // Flickable can still take it over for scrolling.
    connect(recognizer_, &PopupPressRecognizer::acceptedChanged, this, [this] { keepGrab(recognizer_->accepted()); });
}

CommonPopupBoxState::~CommonPopupBoxState()
{
    // An open popup outlives the box; it only stops hearing from it.
    recognizer_->setCallbacks({});
}

void CommonPopupBoxState::setTarget(QQmlComponent *target)
{
    if (target == target_) {
        return;
    }
    target_ = target;
    if (complete_) {
        buildTarget();
    }
    emit targetChanged();
}

// Read at the next open; a popup already showing keeps the component it was given.
void CommonPopupBoxState::setContent(QQmlComponent *content)
{
    if (content == content_) {
        return;
    }
    content_ = content;
    emit contentChanged();
}

void CommonPopupBoxState::setPlacement(int placement)
{
    if (placement == placement_) {
        return;
    }
    placement_ = placement;
    emit placementChanged();
}

CommonPopupRoute *CommonPopupBoxState::route() const
{
    return route_;
}

void CommonPopupBoxState::componentComplete()
{
    QQuickItem::componentComplete();
    complete_ = true;
    buildTarget();
}

void CommonPopupBoxState::buildTarget()
{
    if (targetItem_) {
        // Detached at once so that it is no longer drawn, but deleted later, since the change may
        // come from a handler running inside the old item.
        targetItem_->setParentItem(nullptr);
        targetItem_->deleteLater();
        targetItem_ = nullptr;
    }
    if (target_) {
        // Built under boundary_, the item that is both pictured and hidden, so the box itself
        // stays out of either.
        if (QQuickItem *item = createItem(target_, {}, boundary_)) {
            target_->completeCreate();
            targetItem_ = item;
            layoutTarget();
        }
    }
    emit targetItemChanged();
}

void CommonPopupBoxState::layoutTarget()
{
    boundary_->setSize(size());
    if (targetItem_) {
        targetItem_->setSize(size());
    }
}

void CommonPopupBoxState::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    layoutTarget();
}

void CommonPopupBoxState::setHidden(bool hidden)
{
    if (hidden == hidden_) {
        return;
    }
    hidden_ = hidden;
    // Opacity and not visibility, so the target keeps its layout and still answers input while the
    // popup shows its picture.
    boundary_->setOpacity(hidden ? 0 : 1);
    emit hiddenChanged();
}

bool CommonPopupBoxState::targetEnabled() const
{
    // Qt cannot tell whether a button has a handler; the kit's buttons turn
    // themselves off without an action, so enabled stands for it.
    const QQuickItem *button = popupBoxFirstButton(boundary_);
    // A target without a button counts as disabled, so pressing it opens nothing.
    return button != nullptr && button->isEnabled();
}

bool CommonPopupBoxState::canOpen() const
{
    // One press and one popup at a time: active_ stays set from the press to its release or
    // cancel, even if the popup closes in between.
    return !active_ && !route_ && targetEnabled();
}

bool CommonPopupBoxState::insideScrollable() const
{
    // Starts at the parent, so a Flickable inside the target does not count.
    for (const QQuickItem *node = parentItem(); node != nullptr; node = node->parentItem()) {
        if (node->inherits("QQuickFlickable")) {
            return true;
        }
    }
    return false;
}

// Takes the first that applies: the button's own fill, transparent inside a glass scope, or the
// surface colour for the theme.
QColor CommonPopupBoxState::sourceColor() const
{
    // The kit's buttons name their fill `surfaceColor`.
    if (const QQuickItem *button = popupBoxFirstButton(boundary_)) {
        const QVariant fill = button->property("surfaceColor");
        if (fill.isValid()) {
            const auto color = fill.value<QColor>();
            // A fully transparent fill says nothing about what is seen, so it falls through to the
            // choices below.
            if (color.isValid() && color.alpha() > 0) {
                return color;
            }
        }
    }
    if (LiquidGlassScope::of(this)) {
        return Qt::transparent;
    }
    const ColorScheme scheme = ThemeController::instance().schemeFor(ElevatedSurfaceTheme::isIn(this));
    return SurfaceLevelExt::colorOf(scheme.isDark() ? SurfaceLevel::block : SurfaceLevel::card, scheme);
}

// Passed to the route as a function, so it can be asked again after the box has moved. Without a
// navigator, a window or a size there is no rectangle.
std::optional<QRectF> CommonPopupBoxState::sourceRect() const
{
    Navigator *navigator = Navigator::of(this);
    if (navigator == nullptr || window() == nullptr || width() <= 0 || height() <= 0) {
        return std::nullopt;
    }
    return mapRectToItem(navigator, QRectF(0, 0, width(), height()));
}

void CommonPopupBoxState::open()
{
    if (route_ || !content_) {
        return;
    }
    // Parented to the route: it goes with it.
    auto *picture = new PopupSourceImage;
    CommonPopupRoute::Options options;
    options.elevated = ElevatedSurfaceTheme::isIn(this);
    options.sourceColor = sourceColor();
    options.sourceImage = picture;
    QPointer<CommonPopupBoxState> self(this);
    QPointer<QQmlComponent> content = content_;
    auto *route = new CommonPopupRoute([self] { return self ? self->sourceRect() : std::nullopt; },
        UiLocalizations::instance().close(),
        [content](QQuickItem *parent) -> QQuickItem * {
            if (!content) {
                return nullptr;
            }
            QQuickItem *item = createItem(content, {}, parent);
            if (item != nullptr) {
                content->completeCreate();
            }
            return item;
        },
        static_cast<PopupPlacement>(placement_), options);
    // The route's options need the picture before the route exists, so it gets its parent only
    // now.
    picture->setParent(route);
    if (showPopup(this, route) == nullptr) {
        return;
    }
    route_ = route;
    emit isOpenChanged();
    connect(route->animation(), &AnimationValue::statusChanged, this, [this, route = QPointer(route)] {
        if (route && route->animation()->status() == AnimationStatus::dismissed) {
            // The target comes back on dismissal, without waiting for the route to be deleted.
            setHidden(false);
        }
    });
    // Gone for good: the picture went with it.
    connect(route, &QObject::destroyed, this, [this] {
        // Drops a grab that is still pending, as there is no popup left to take its picture.
        grab_.reset();
        setHidden(false);
        emit isOpenChanged();
    });
    runAfterFrame([self, route = QPointer(route)] {
        if (self) {
            self->captureSource(route);
        }
    });
}

void CommonPopupBoxState::captureSource(const QPointer<CommonPopupRoute> &route)
{
    // A frame has passed since the opening: the popup may have closed or been replaced, and an
    // empty boundary has nothing to picture.
    if (!route || !route->isActive() || route != route_ || window() == nullptr || boundary_->width() <= 0
        || boundary_->height() <= 0) {
        return;
    }
    // The button's glass leaves the picture: the popup draws its own.
    std::vector<QPointer<QQuickItem>> glass;
    popupBoxCollectGlass(boundary_, glass);
    if (!glass.empty()) {
        for (const QPointer<QQuickItem> &pane : glass) {
            // Marks the pane dirty, so that it is synchronised again while panes are suspended.
            pane->update();
        }
        // The two handlers bracket a single synchronisation and then disconnect themselves, which
        // is why they share their connections and the flag. They are direct because the window
        // emits these signals on the render thread, and a queued call would come after the
        // synchronisation.
        auto suspended = std::make_shared<bool>(false);
        auto before = std::make_shared<QMetaObject::Connection>();
        auto after = std::make_shared<QMetaObject::Connection>();
        *before = connect(
            window(), &QQuickWindow::beforeSynchronizing, this,
            [before, suspended] {
                QObject::disconnect(*before);
                detail::adjustPanesSuspended(1);
                *suspended = true;
            },
            Qt::DirectConnection);
        *after = connect(
            window(), &QQuickWindow::afterSynchronizing, this,
            [after, suspended] {
                // If the window is already synchronising when the handlers are connected, this
                // signal can come first. The flag keeps the count from being lowered before it was
                // raised.
                if (*suspended) {
                    QObject::disconnect(*after);
                    detail::adjustPanesSuspended(-1);
                }
            },
            Qt::DirectConnection);
    }
    grab_ = boundary_->grabToImage();
    // Without a grab the popup goes on without a picture and the target stays visible.
    if (!grab_) {
        return;
    }
    connect(grab_.data(), &QQuickItemGrabResult::ready, this, [this, route, glass] {
        // Taking the result out empties grab_ on each path below, while the local pointer keeps
        // the image alive to the end.
        const QSharedPointer<QQuickItemGrabResult> result = std::exchange(grab_, {});
        for (const QPointer<QQuickItem> &pane : glass) {
            if (pane) {
                // The panes were last synchronised while suspended, so they need another update to
                // draw their glass again.
                pane->update();
            }
        }
        if (!result || !route || !route->isActive()) {
            return;
        }
        QImage image = result->image();
        if (image.isNull()) {
            return;
        }
        if (boundary_->width() > 0) {
            // Gives the picture the target's logical size: an image 300 pixels wide from a
            // boundary 150 wide has a ratio of 2.
            image.setDevicePixelRatio(image.width() / boundary_->width());
        }
        if (auto *picture = route->options().sourceImage.data()) {
            picture->setImage(image);
            // Hidden only once the popup has its picture, so the target does not vanish with
            // nothing in its stead. The early returns above leave it visible.
            setHidden(true);
        }
    });
}

void CommonPopupBoxState::keepGrab(bool keep)
{
    setKeepMouseGrab(keep);
    setKeepTouchGrab(keep);
}

void CommonPopupBoxState::handlePress(const PopupPointer &down)
{
    // Set even if open() then shows nothing; the later handlers check route_ for that.
    active_ = down;
    moved_ = false;
    // The box's grab already keeps the press from the page's drag-back.
    open();
    // Queued so that the elastic press is released after the current event has been handled. The
    // box may be gone by then.
    QMetaObject::invokeMethod(
        this,
        [self = QPointer<CommonPopupBoxState>(this)] {
            if (!self) {
                return;
            }
            if (ElasticPress *press = ElasticPress::maybeOf(self)) {
                press->release();
            }
        },
        Qt::QueuedConnection);
}

void CommonPopupBoxState::handlePointerMove(const PopupPointer &point)
{
    if (!active_) {
        return;
    }
    // Stays true once set, so a pointer that returns to where it started still slides over the
    // popup.
    if (!moved_ && popupPressMoved(*active_, point)) {
        moved_ = true;
    }
    if (moved_ && route_) {
        route_->carriedPress()->slide(point.globalPosition);
    }
}

void CommonPopupBoxState::handlePointerUp(const PopupPointer &point)
{
    if (!active_) {
        return;
    }
    active_.reset();
    // A press released without moving leaves the popup open for a second press; one that moved is
    // released at its last position in the popup.
    if (moved_ && route_) {
        route_->carriedPress()->release(point.globalPosition);
    }
}

void CommonPopupBoxState::handlePressCancel()
{
    if (!active_) {
        return;
    }
    // Cleared first, so an ungrab that follows a release or an earlier cancel finds nothing to
    // cancel.
    active_.reset();
    if (route_) {
        route_->carriedPress()->cancel();
    }
}

// Returns true when the box has taken the press, which also stops the filtered event from reaching
// the target's button.
bool CommonPopupBoxState::followPress(QPointerEvent *event)
{
    bool primary = false;
    if (event->type() == QEvent::MouseButtonPress) {
        const auto *single = static_cast<const QSinglePointEvent *>(event);
        // The left button must be the only one held: pressing left while right is down does not
        // count.
        primary = single->button() == Qt::LeftButton && single->buttons() == Qt::LeftButton;
    } else if (event->type() == QEvent::TouchBegin) {
        primary = event->pointCount() == 1;
    }
    if (!primary || recognizer_->tracking() || !canOpen()) {
        return false;
    }
    const QEventPoint &point = event->point(0);
    // Set before the pointer is added. Inside a scrollable the press has to wait, which leaves
    // time for a scroll to begin; elsewhere there is no delay.
    recognizer_->setDelayMs(insideScrollable() ? scrollableDelayMs : 0);
    // With the exclusive grab, later moves and the release come straight to the box, so the child
    // filter has only presses to handle.
    event->setExclusiveGrabber(point, this);
    event->setAccepted(true);
    recognizer_->addPointer({event->pointingDevice(), point.id(), popupBoxIsMouse(event), point.globalPosition()});
    return true;
}

void CommonPopupBoxState::followPointer(QPointerEvent *event)
{
    for (const QEventPoint &point : event->points()) {
        // Other fingers in the same event are left alone, and their movement does not reach the
        // popup.
        if (!recognizer_->isTracked(event->pointingDevice(), point.id())) {
            continue;
        }
        const PopupPointer sample{event->pointingDevice(), point.id(), popupBoxIsMouse(event), point.globalPosition()};
        if (point.state() == QEventPoint::Released) {
            recognizer_->handleUp(sample);
        } else if (point.state() == QEventPoint::Updated) {
            recognizer_->handleMove(sample);
        }
        event->setAccepted(true);
    }
}

bool CommonPopupBoxState::childMouseEventFilter(QQuickItem *item, QEvent *event)
{
    Q_UNUSED(item)
    if (!event->isPointerEvent()) {
        return false;
    }
    return followPress(static_cast<QPointerEvent *>(event));
}

void CommonPopupBoxState::mousePressEvent(QMouseEvent *event)
{
    if (!followPress(event)) {
        // An ignored press goes on to the items beneath the box.
        event->ignore();
    }
}

void CommonPopupBoxState::mouseMoveEvent(QMouseEvent *event)
{
    followPointer(event);
}

void CommonPopupBoxState::mouseReleaseEvent(QMouseEvent *event)
{
    followPointer(event);
}

void CommonPopupBoxState::mouseUngrabEvent()
{
    recognizer_->handleCancel();
}

void CommonPopupBoxState::touchEvent(QTouchEvent *event)
{
    if (event->type() == QEvent::TouchBegin) {
        if (!followPress(event)) {
            event->ignore();
        }
        return;
    }
    // A cancelled touch has no released point to follow, so it is passed on as a cancel here.
    if (event->type() == QEvent::TouchCancel) {
        recognizer_->handleCancel();
        return;
    }
    followPointer(event);
}

void CommonPopupBoxState::touchUngrabEvent()
{
    recognizer_->handleCancel();
}

} // namespace tovrin
