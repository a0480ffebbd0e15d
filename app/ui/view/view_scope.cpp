/*
 * Publishes view-wide layout values and lets items below read them one at a time. A ViewScope
 * holds the values; each setter drops an unchanged value and otherwise emits the property's
 * signal, then `changed`. A ViewScopeAttached belongs to one item: its ScopeFollower finds the
 * nearest scope, and `update` copies the scope's values and signals just those that differ. The
 * static functions offer the same values to C++, either through that reader or by a direct lookup.
 */
#include "ui/view/view_scope.h"

#include "ui/scope/scope_follower.h"

#include <QLoggingCategory>
#include <QtQml/qqml.h>

#include <atomic>

namespace tovrin {

namespace {

bool isViewScope(const QQuickItem *item)
{
    return qobject_cast<const ViewScope *>(item) != nullptr;
}

// The root places the scope before any page reads it: a reader without one
// is built outside the application's tree, and one warning says so.
void warnMissingScope()
{
    static std::atomic_bool warned = false;
    // `exchange` sets the flag and returns its old value in one step, so only the first caller
    // logs, even with several threads.
    if (!warned.exchange(true)) {
        qWarning("ViewScope: an item reads the view without a ViewScope above it; it gets the desktop layout");
    }
}

ViewScope *nearestOrWarn(const QQuickItem *item)
{
    ViewScope *scope = ViewScope::of(item);
    if (scope == nullptr) {
        warnMissingScope();
    }
    return scope;
}

} // namespace

QSizeF windowControlsFor(bool isMobile, int osMajorVersion)
{
    return !isMobile && osMajorVersion >= 11 ? QSizeF(78, 32) : QSizeF(0, 0);
}

ViewScopeAttached::ViewScopeAttached(QObject *attachee)
    : QObject(attachee)
    , item_(qobject_cast<QQuickItem *>(attachee))
{
    follower_ = new ScopeFollower(
        item_, isViewScope,
        [this](QQuickItem *found) {
            auto *scope = static_cast<ViewScope *>(found);
            // `changed` carries an aspect that `update` does not take: it compares all three
            // values itself.
            return QList<QMetaObject::Connection>{
                connect(scope, &ViewScope::changed, this, &ViewScopeAttached::update),
            };
        },
        [this] { update(); }, this);
    // Its first update ran before follower_ was set.
    update();
}

void ViewScopeAttached::update()
{
    const auto *scope = follower_ != nullptr ? static_cast<ViewScope *>(follower_->scope()) : nullptr;
    // The follower's first update runs before follower_ is set, when no
    // scope can be known yet: only a later one may say it is missing.
    if (follower_ != nullptr && scope == nullptr && item_ != nullptr && item_->window() != nullptr) {
        warnMissingScope();
    }
    // All three values are taken before the first signal, but stored one by one: a sizeChanged
    // handler can still read the previous isMobile.
    const QSizeF size = scope != nullptr ? scope->size() : QSizeF();
    const bool isMobile = scope != nullptr && scope->isMobile();
    const QSizeF windowControls = scope != nullptr ? scope->windowControls() : QSizeF(0, 0);
    if (size != size_) {
        size_ = size;
        emit sizeChanged();
    }
    if (isMobile != isMobile_) {
        isMobile_ = isMobile;
        emit isMobileChanged();
    }
    if (windowControls != windowControls_) {
        windowControls_ = windowControls;
        emit windowControlsChanged();
    }
}

bool ViewScopeAttached::isMobileView(QQuickItem *item)
{
    return ViewScope::isMobileOf(item, false);
}

ViewScope::ViewScope(QQuickItem *parent)
    : QQuickItem(parent)
{
}

void ViewScope::setSize(QSizeF size)
{
    // QSizeF compares with a small tolerance, so a difference within rounding error is dropped as
    // well.
    if (size == size_) {
        return;
    }
    size_ = size;
    emit sizeChanged();
    emit changed(ViewScopeAspect::size);
}

void ViewScope::setIsMobile(bool isMobile)
{
    if (isMobile == isMobile_) {
        return;
    }
    // The room is computed from isMobile_, so it must be read before the flag is overwritten. With
    // version 12, going mobile turns 78 x 32 into 0 x 0 and signals; with version 0 it stays 0 x 0
    // and does not.
    const QSizeF before = windowControls();
    isMobile_ = isMobile;
    emit isMobileChanged();
    emit changed(ViewScopeAspect::isMobile);
    if (windowControls() != before) {
        emit windowControlsChanged();
        emit changed(ViewScopeAspect::windowControls);
    }
}

void ViewScope::setOsMajorVersion(int version)
{
    if (version == osMajorVersion_) {
        return;
    }
    // Only crossing 11 off the mobile layout changes the room: 10 to 11 signals, 11 to 12 does
    // not.
    const QSizeF before = windowControls();
    osMajorVersion_ = version;
    if (windowControls() != before) {
        emit windowControlsChanged();
        emit changed(ViewScopeAspect::windowControls);
    }
}

ViewScope *ViewScope::of(const QQuickItem *item)
{
    // The cast holds because isViewScope accepts nothing but a ViewScope.
    return static_cast<ViewScope *>(ScopeTracker::nearest(item, isViewScope));
}

bool ViewScope::isMobileOf(QQuickItem *item, bool listen)
{
    if (listen && item != nullptr) {
        return readerOf(item)->isMobile();
    }
    const ViewScope *scope = nearestOrWarn(item);
    return scope != nullptr && scope->isMobile();
}

QSizeF ViewScope::windowControlsOf(QQuickItem *item)
{
    if (item == nullptr) {
        return {0, 0};
    }
    return readerOf(item)->windowControls();
}

ViewScopeAttached *ViewScope::readerOf(QQuickItem *item)
{
    // `true` creates the reader if the item has none; Qt then returns that same object on later
    // calls.
    return static_cast<ViewScopeAttached *>(qmlAttachedPropertiesObject<ViewScope>(item, true));
}

ViewScopeAttached *ViewScope::qmlAttachedProperties(QObject *object)
{
    return new ViewScopeAttached(object);
}

} // namespace tovrin
