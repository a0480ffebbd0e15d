/*
 * Lets any item read the surface tier it stands on and the matching colours. A SurfaceScope holds
 * a tier; the attached object finds its scope through a ScopeTracker, copies the tier into level_
 * and signals when that copy changes. Colours are not stored: each read combines level_ with the
 * theme controller's current scheme, so a theme change only needs the colour signal.
 */
#include "ui/surface/surface_scope.h"

#include "ui/scope/scope_tracker.h"
#include "ui/theme/theme_controller.h"

#include <algorithm>

namespace tovrin {

namespace {

bool isSurfaceScope(const QQuickItem *item)
{
    return qobject_cast<const SurfaceScope *>(item) != nullptr;
}

bool isElevatedSurfaceTheme(const QQuickItem *item)
{
    return qobject_cast<const ElevatedSurfaceTheme *>(item) != nullptr;
}

} // namespace

SurfaceScopeAttached::SurfaceScopeAttached(QObject *attachee)
    : QObject(attachee)
    , item_(qobject_cast<QQuickItem *>(attachee))
{
    // An attachee that is not an item gets no tracker: it stays on the page tier and in the base
    // scheme, but still hears theme changes.
    if (item_ != nullptr) {
        tracker_ = new ScopeTracker(item_, isSurfaceScope, this);
        connect(tracker_, &ScopeTracker::scopeChanged, this, &SurfaceScopeAttached::follow);
    }
    connect(&ThemeController::instance(), &ThemeController::themeChanged, this, &SurfaceScopeAttached::colorChanged);
    follow();
}

void SurfaceScopeAttached::follow()
{
    // The former scope's connection has to go first, or that scope would keep triggering updates
    // here after the item has moved. On the first call the connection is still empty and this does
    // nothing.
    disconnect(scopeConnection_);
    if (tracker_ != nullptr) {
        if (auto *scope = qobject_cast<SurfaceScope *>(tracker_->scope())) {
            scopeConnection_ = connect(scope, &SurfaceScope::levelChanged, this, &SurfaceScopeAttached::update);
        }
    }
    update();
}

void SurfaceScopeAttached::update()
{
    const auto *scope = tracker_ != nullptr ? qobject_cast<SurfaceScope *>(tracker_->scope()) : nullptr;
    const SurfaceLevel next = scope != nullptr ? scope->surfaceLevel() : SurfaceLevel::page;
    // Both colours derive from the tier, so a new tier has to announce them as well.
    if (next != level_) {
        level_ = next;
        emit levelChanged();
        emit colorChanged();
    }
}

QColor SurfaceScopeAttached::color() const
{
    const bool elevated = ElevatedSurfaceTheme::isIn(item_);
    return SurfaceLevelExt::colorOf(level_, ThemeController::instance().schemeFor(elevated));
}

QColor SurfaceScopeAttached::raisedColor() const
{
    const bool elevated = ElevatedSurfaceTheme::isIn(item_);
    return SurfaceLevelExt::colorOf(SurfaceLevelExt::raised(level_), ThemeController::instance().schemeFor(elevated));
}

SurfaceScope::SurfaceScope(QQuickItem *parent)
    : QQuickItem(parent)
{
}

void SurfaceScope::setLevel(int level)
{
    // Clamped before the cast because QML can pass any int: 7 becomes inset and -1 becomes page.
    const auto next = static_cast<SurfaceLevel>(std::clamp(level, 0, 3));
    if (next == level_) {
        return;
    }
    level_ = next;
    emit levelChanged();
}

SurfaceScopeAttached *SurfaceScope::qmlAttachedProperties(QObject *object)
{
    return new SurfaceScopeAttached(object);
}

ElevatedSurfaceTheme::ElevatedSurfaceTheme(QQuickItem *parent)
    : QQuickItem(parent)
{
}

bool ElevatedSurfaceTheme::isIn(const QQuickItem *item)
{
    if (item == nullptr) {
        return false;
    }
    // The item itself counts, so an ElevatedSurfaceTheme lies within its own subtree.
    return isElevatedSurfaceTheme(item) || ScopeTracker::nearest(item, isElevatedSurfaceTheme) != nullptr;
}

} // namespace tovrin
