/*
 * Shows a row's context menu as a popup route on the navigator around the item. menuEnabled_
 * caches whether a menu may open; new entries, sort changes and component completion recompute it,
 * and turning it off closes the menu. Pointer and key openings both convert their position to
 * navigator coordinates and meet in pushMenu, which checks the flag. route_ tracks the shown menu
 * and backs isOpen, and is let go either by closeMenu or when the route reports that it was
 * popped.
 */
#include "ui/popup/context_menu_region.h"

#include "common/async/run_after_frame.h"
#include "ui/env/focus_moved_by_key.h"
#include "ui/env/kit_localizations.h"
#include "ui/navigator/navigator.h"
#include "ui/popup/common_popup_route.h"
#include "ui/popup/popup_menus.h"
#include "ui/sortable/sortable.h"
#include "ui/surface/surface_scope.h"

#include <QKeyEvent>
#include <QQmlEngine>
#include <QtQml/qqml.h>

#include <utility>

namespace tovrin {

ContextMenuRegionState::ContextMenuRegionState(QQuickItem *parent)
    : QQuickItem(parent)
{
    // Keys reach the region from its focused row; it never takes focus.
    setActiveFocusOnTab(false);
}

ContextMenuRegionState::~ContextMenuRegionState()
{
    // The deferred pop captures only the route, so it can run after this item is gone.
    closeMenu();
}

void ContextMenuRegionState::componentComplete()
{
    QQuickItem::componentComplete();
    sortable_ = qobject_cast<SortableItemAttached *>(qmlAttachedPropertiesObject<SortableItem>(this, true));
    if (sortable_) {
        connect(sortable_, &SortableItemAttached::changed, this, &ContextMenuRegionState::refreshEnabled);
    }
    // Entries may have been set before sortable_ was known, so the state is worked out again with
    // sort mode included.
    refreshEnabled();
}

void ContextMenuRegionState::setEntries(const QJSValue &entries)
{
    entries_ = entries;
    emit entriesChanged();
    refreshEnabled();
}

CommonPopupRoute *ContextMenuRegionState::route() const
{
    return route_;
}

void ContextMenuRegionState::refreshEnabled()
{
    // A value that is not an array, such as undefined, counts as no entries, just like an empty
    // array.
    const bool hasEntries = entries_.isArray() && entries_.property(QStringLiteral("length")).toInt() > 0;
    const bool next = hasEntries && !(sortable_ && sortable_->isSorting());
    if (next != menuEnabled_) {
        menuEnabled_ = next;
        emit menuEnabledChanged();
    }
    if (!next) {
        closeMenu();
    }
}

void ContextMenuRegionState::openAt(QPointF scenePosition, bool avoid)
{
    Navigator *navigator = Navigator::of(this);
    if (navigator == nullptr || window() == nullptr || width() <= 0 || height() <= 0) {
        return;
    }
    std::optional<QRectF> row;
    if (avoid) {
        row = mapRectToItem(navigator, QRectF(0, 0, width(), height()));
    }
    pushMenu(QRectF(navigator->mapFromScene(scenePosition), QSizeF(0, 0)), row);
}

void ContextMenuRegionState::openAtRow()
{
    Navigator *navigator = Navigator::of(this);
    if (navigator == nullptr || window() == nullptr || width() <= 0 || height() <= 0) {
        return;
    }
    // Anchored to the whole row: the menu opens under it, or above it when
    // it does not fit there, and never over it.
    pushMenu(mapRectToItem(navigator, QRectF(0, 0, width(), height())), std::nullopt);
}

void ContextMenuRegionState::pushMenu(QRectF anchor, std::optional<QRectF> avoid)
{
    Navigator *navigator = Navigator::of(this);
    if (!menuEnabled_ || navigator == nullptr) {
        return;
    }
    CommonPopupRoute::Options options;
    options.elevated = ElevatedSurfaceTheme::isIn(this);
    options.avoid = avoid;
    // The anchor is captured by value: the menu keeps the place computed at opening, even if the
    // row moves later.
    auto *route = new CommonPopupRoute([anchor] { return std::optional(anchor); }, UiLocalizations::instance().close(),
        popupMenuBuilder(entries_), PopupPlacement::belowPoint, options);
    if (showPopup(navigator, route) == nullptr) {
        return;
    }
    route_ = route;
    emit isOpenChanged();
    route->popped().whenComplete(
        [self = QPointer<ContextMenuRegionState>(this), route = QPointer(route)](const QVariant &) {
            // If a newer menu has taken route_, the late completion of this one must not clear it.
            if (self && self->route_ == route) {
                self->route_ = nullptr;
                emit self->isOpenChanged();
            }
        });
}

void ContextMenuRegionState::closeMenu()
{
    // Cleared before the signal, so handlers already read isOpen as false and a nested call
    // returns early.
    QPointer<CommonPopupRoute> route = std::exchange(route_, nullptr);
    if (!route) {
        return;
    }
    emit isOpenChanged();
    // Only a menu still in front goes: a dialog opened above it stays.
    runAfterFrame([route] {
        // pop() names no route, so this one must be in front at that moment; it may also have been
        // destroyed during the wait.
        if (route && route->isCurrent() && route->navigator() != nullptr) {
            route->navigator()->pop();
        }
    });
}

bool ContextMenuRegionState::isMenuKey(const QKeyEvent &event)
{
    // Other modifiers do not matter: Ctrl+Shift+F10 counts too.
    return event.key() == Qt::Key_Menu || (event.key() == Qt::Key_F10 && event.modifiers().testFlag(Qt::ShiftModifier));
}

bool ContextMenuRegionState::handleKey(QKeyEvent *event)
{
    if (!menuEnabled_) {
        return false;
    }
    if (remoteSelectKeys().contains(event->key())) {
        // Remote-control focus handling is never on here: the key goes on.
        (void)RemoteFocusAdapter::isEnabledOf(this);
        return false;
    }
    return isMenuKey(*event);
}

void ContextMenuRegionState::keyPressEvent(QKeyEvent *event)
{
    if (!handleKey(event)) {
        event->ignore();
        return;
    }
    event->accept();
    // Repeats of a held key are accepted but open nothing, so one press pushes one menu at most.
    if (!event->isAutoRepeat()) {
        openAtRow();
    }
}

void ContextMenuRegionState::keyReleaseEvent(QKeyEvent *event)
{
    // Judged afresh at release: if Shift goes up before F10, the F10 release no longer matches and
    // is passed on.
    if (handleKey(event)) {
        event->accept();
    } else {
        event->ignore();
    }
}

} // namespace tovrin
