#pragma once

#include "ui/popup/common_popup_route.h"

#include <QJSValue>
#include <QPointF>
#include <QPointer>
#include <QQuickItem>
#include <QRectF>
#include <QtQml/qqmlregistration.h>

#include <optional>

class QKeyEvent;

namespace tovrin {

class SortableItemAttached;

/// @brief The logic of QML `ContextMenuRegion`: gives a row a context menu
/// of `entries` (a CommonPopupMenu's items), opened by a right click at the
/// pointer, by a long press of a finger or pen at the finger (keeping the
/// row uncovered), and by the menu key or Shift+F10 under the row.
///
/// Keys reach it from a focused row below it (Qt passes unhandled keys up);
/// it never takes focus itself. Without entries, or while its row's list is
/// in sort mode, it reacts to nothing, and turning off closes its menu.
/// The menu is modal and has no picture of its anchor: a chosen entry runs
/// at once.
class ContextMenuRegionState : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QJSValue entries READ entries WRITE setEntries NOTIFY entriesChanged)
    /// Whether anything opens the menu: entries present, not sorting.
    Q_PROPERTY(bool menuEnabled READ menuEnabled NOTIFY menuEnabledChanged)
    Q_PROPERTY(bool isOpen READ isOpen NOTIFY isOpenChanged)

public:
    explicit ContextMenuRegionState(QQuickItem *parent = nullptr);
    ~ContextMenuRegionState() override;
    ContextMenuRegionState(const ContextMenuRegionState &) = delete;
    ContextMenuRegionState &operator=(const ContextMenuRegionState &) = delete;

    [[nodiscard]] QJSValue entries() const { return entries_; }
    void setEntries(const QJSValue &entries);
    [[nodiscard]] bool menuEnabled() const { return menuEnabled_; }
    [[nodiscard]] bool isOpen() const { return route_ != nullptr; }
    [[nodiscard]] CommonPopupRoute *route() const;

    /// Opens the menu at a point of the scene, keeping the row clear with
    /// `avoid`.
    Q_INVOKABLE void openAt(QPointF scenePosition, bool avoid);
    /// Opens the menu under the row, or above it when it does not fit.
    Q_INVOKABLE void openAtRow();
    /// Closes the open menu after the next frame, if it is still in front.
    Q_INVOKABLE void closeMenu();

    /// The context-menu key, or F10 with Shift.
    [[nodiscard]] static bool isMenuKey(const QKeyEvent &event);

signals:
    void entriesChanged();
    void menuEnabledChanged();
    void isOpenChanged();

protected:
    void componentComplete() override;
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;

private:
    void refreshEnabled();
    void pushMenu(QRectF anchor, std::optional<QRectF> avoid);
    [[nodiscard]] bool handleKey(QKeyEvent *event);

    QJSValue entries_;
    bool menuEnabled_ = false;
    QPointer<SortableItemAttached> sortable_;
    QPointer<CommonPopupRoute> route_;
};

} // namespace tovrin
