/*
 * Decides whether a view gets a scroll bar, and creates or deletes the bar to match. The attached
 * object decides again in sync() when its flag changes or the view changes windows. It finds the
 * nearest behaviour scope through ScopeTracker and asks it for the verdict and, for a new bar, the
 * insets and touch flag; without a scope the bar shows.
 */
#include "ui/scroll/scroll_behavior.h"

#include "ui/scope/scope_tracker.h"

#include <QQuickWindow>

namespace tovrin {

namespace {

bool isBaseScrollBehavior(const QQuickItem *item)
{
    return qobject_cast<const BaseScrollBehavior *>(item) != nullptr;
}

} // namespace

void BaseScrollBehavior::setInsets(QMarginsF insets)
{
    if (insets != insets_) {
        insets_ = insets;
        emit insetsChanged();
    }
}

void BaseScrollBehavior::setTouchPlatform(bool touch)
{
    if (touch != touchPlatform_) {
        touchPlatform_ = touch;
        emit touchPlatformChanged();
    }
}

BaseScrollBehavior *BaseScrollBehavior::of(const QQuickItem *item)
{
    return qobject_cast<BaseScrollBehavior *>(ScopeTracker::nearest(item, isBaseScrollBehavior));
}

ScrollBehaviorAttached *ScrollBehavior::qmlAttachedProperties(QObject *object)
{
    return new ScrollBehaviorAttached(object);
}

bool ScrollBehavior::isVertical(const QQuickItem *view)
{
    // ListView.Horizontal is Qt.Horizontal; a Flickable that only flicks
    // sideways (Flickable.HorizontalFlick) is horizontal too.
    const QVariant orientation = view->property("orientation");
    // A property the view lacks reads as an invalid QVariant, so a view with neither property
    // counts as vertical.
    if (orientation.isValid() && orientation.toInt() == Qt::Horizontal) {
        return false;
    }
    const QVariant direction = view->property("flickableDirection");
    return !(direction.isValid() && direction.toInt() == 1);
}

ScrollBehaviorAttached::ScrollBehaviorAttached(QObject *attachee)
    : QObject(attachee)
    , view_(qobject_cast<QQuickItem *>(attachee))
{
    if (view_ != nullptr) {
        // The behaviour scope is known once the view is in a window.
        connect(view_, &QQuickItem::windowChanged, this, &ScrollBehaviorAttached::sync);
    }
}

void ScrollBehaviorAttached::setBar(bool bar)
{
    if (bar == bar_) {
        return;
    }
    bar_ = bar;
    // Runs before the signal, so a barChanged handler already finds the bar made or gone.
    sync();
    emit barChanged();
}

void ScrollBehaviorAttached::sync()
{
    const BaseScrollBehavior *behavior = view_ != nullptr ? BaseScrollBehavior::of(view_) : nullptr;
    const bool shows = bar_ && view_ != nullptr && view_->window() != nullptr && ScrollBehavior::isVertical(view_)
        && (behavior == nullptr || behavior->showsBar());
    // The bar already matches the verdict: repeated calls neither build a second one nor emit.
    if (shows == (scrollBar_ != nullptr)) {
        return;
    }
    if (shows) {
        // A child of the view itself (not of its content) stays in place.
        scrollBar_ = new CommonScrollBar(view_);
        scrollBar_->setObjectName(QStringLiteral("scrollBar"));
        scrollBar_->setSize(view_->size());
        // The bar is the connection's context, so deleting it drops both handlers and they do not
        // run with a null scrollBar_.
        connect(view_, &QQuickItem::widthChanged, scrollBar_, [this] { scrollBar_->setWidth(view_->width()); });
        connect(view_, &QQuickItem::heightChanged, scrollBar_, [this] { scrollBar_->setHeight(view_->height()); });
        if (behavior != nullptr) {
            scrollBar_->setInsets(behavior->insets());
            scrollBar_->setTouchPlatform(behavior->touchPlatform());
        }
        scrollBar_->setFlickable(view_);
    } else {
        // The QPointer clears itself here, so scrollBarChanged handlers read null.
        delete scrollBar_.data();
    }
    emit scrollBarChanged();
}

} // namespace tovrin
