#pragma once

#include "ui/motion/spring_curve.h"
#include "ui/navigator/animation_controller.h"
#include "ui/popup/popup_menu_levels.h"

#include <QJSValue>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QQmlComponent>
#include <QQmlParserStatus>
#include <QQuickItem>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>
#include <vector>

class QMouseEvent;
class QSinglePointEvent;
class QTouchEvent;

namespace tovrin {

class ElasticPress;
class PopupScope;
class Route;

/// @brief What a menu row carries for the menu's hit tests: its entry's
/// index (-1 for a sub-menu's header row), whether it has a callback, and
/// whether holding a press on it runs that callback.
class MenuRowAttached : public QObject {
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(int index READ index WRITE setIndex NOTIFY changed)
    Q_PROPERTY(bool hasCallback READ hasCallback WRITE setHasCallback NOTIFY changed)
    Q_PROPERTY(bool opensOnHold READ opensOnHold WRITE setOpensOnHold NOTIFY changed)

public:
    explicit MenuRowAttached(QObject *parent);

    [[nodiscard]] int index() const { return index_; }
    void setIndex(int index);
    [[nodiscard]] bool hasCallback() const { return hasCallback_; }
    void setHasCallback(bool has);
    [[nodiscard]] bool opensOnHold() const { return opensOnHold_; }
    void setOpensOnHold(bool opens);
    [[nodiscard]] QQuickItem *row() const { return qobject_cast<QQuickItem *>(parent()); }

    /// How many rows were ever made (a row makes its metadata once).
    [[nodiscard]] static int made();

signals:
    void changed();

private:
    int index_ = 0;
    bool hasCallback_ = false;
    bool opensOnHold_ = false;
};

/// @brief The attached `MenuRow` of a menu row.
class MenuRow : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("MenuRow is an attached property")
    QML_ATTACHED(tovrin::MenuRowAttached)

public:
    static MenuRowAttached *qmlAttachedProperties(QObject *object);
    /// The metadata of an item, or null when it is not a menu row.
    [[nodiscard]] static MenuRowAttached *of(const QQuickItem *item);
};

/// @brief The state of a cascading popup menu: the stack of opened
/// sub-menus, the highlighted row, the press that slides over the rows and
/// the hold that opens and folds, and the unfold motion that it applies to
/// each level's card on every frame.
///
/// The view (QML `CommonPopupMenu`) gives it the menu item, the gesture
/// area that holds the levels and the component of a level; the state makes
/// a level's card (and with it its rows) once, when the level opens, and
/// only moves and restyles cards while a sub-menu unfolds or folds.
class CommonPopupMenuState : public QObject, public QQmlParserStatus {
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    /// The entries, as plain objects (`label`, `glyph`, `onPressed`,
    /// `destructive`, `isSelected`, `children`).
    Q_PROPERTY(QJSValue items READ itemsJs WRITE setItemsJs NOTIFY itemsChanged)
    Q_PROPERTY(QQuickItem *menu READ menu WRITE setMenu NOTIFY menuChanged)
    Q_PROPERTY(QQuickItem *gestureArea READ gestureArea WRITE setGestureArea NOTIFY menuChanged)
    Q_PROPERTY(QQmlComponent *levelDelegate READ levelDelegate WRITE setLevelDelegate NOTIFY menuChanged)
    /// The highlighted row of the top level: its index, -1 for the header,
    /// -2 when none.
    Q_PROPERTY(int held READ heldIndex NOTIFY heldChanged)
    Q_PROPERTY(bool folding READ folding NOTIFY foldingChanged)
    Q_PROPERTY(int levelCount READ levelCount NOTIFY levelsChanged)
    /// The top sub-menu's rows fade in over this.
    Q_PROPERTY(double itemsOpacity READ itemsOpacity NOTIFY motionChanged)
    /// The top header's chevron turn, in turns.
    Q_PROPERTY(double arrowTurn READ arrowTurn NOTIFY motionChanged)
    Q_PROPERTY(bool platter READ platter NOTIFY platterChanged)
    Q_PROPERTY(double naturalWidth READ naturalWidth NOTIFY naturalSizeChanged)
    Q_PROPERTY(double naturalHeight READ naturalHeight NOTIFY naturalSizeChanged)

public:
    static constexpr int noneHeld = -2;

    explicit CommonPopupMenuState(QObject *parent = nullptr);
    ~CommonPopupMenuState() override;
    CommonPopupMenuState(const CommonPopupMenuState &) = delete;
    CommonPopupMenuState &operator=(const CommonPopupMenuState &) = delete;

    void classBegin() override { }
    void componentComplete() override;

    [[nodiscard]] QJSValue itemsJs() const { return itemsJs_; }
    void setItemsJs(const QJSValue &items);
    /// The entries from C++.
    void setItems(QList<CommonPopupMenuItem> items);
    [[nodiscard]] const QList<CommonPopupMenuItem> &items() const { return items_; }

    [[nodiscard]] QQuickItem *menu() const { return menu_; }
    void setMenu(QQuickItem *menu);
    [[nodiscard]] QQuickItem *gestureArea() const { return gestureArea_; }
    void setGestureArea(QQuickItem *area);
    [[nodiscard]] QQmlComponent *levelDelegate() const { return levelDelegate_; }
    void setLevelDelegate(QQmlComponent *component);

    [[nodiscard]] const std::vector<PopupMenuStep> &steps() const { return steps_; }
    [[nodiscard]] const std::vector<PopupMenuLevel> &levels() const { return levels_; }
    [[nodiscard]] int levelCount() const { return int(levels_.size()); }
    [[nodiscard]] std::optional<int> held() const { return held_; }
    [[nodiscard]] int heldIndex() const { return held_.value_or(noneHeld); }
    [[nodiscard]] bool folding() const { return folding_; }
    [[nodiscard]] bool pressConsumed() const { return pressConsumed_; }
    [[nodiscard]] bool carriedPressing() const { return carriedPressing_; }
    [[nodiscard]] AnimationController *unfold() const { return unfold_; }
    [[nodiscard]] double itemsOpacity() const;
    [[nodiscard]] double arrowTurn() const;
    [[nodiscard]] bool platter() const;
    [[nodiscard]] double naturalWidth() const { return naturalSize_.width(); }
    [[nodiscard]] double naturalHeight() const { return naturalSize_.height(); }
    /// The card of a level (null past the stack).
    [[nodiscard]] PopupMenuCard *cardOf(int level) const;
    /// The scroll view of a level's rows (null past the stack).
    [[nodiscard]] QQuickItem *scrollViewOf(int level) const;
    /// Whether the top level's rows scroll (they overflow its card).
    [[nodiscard]] bool topLevelScrolls() const;
    /// Whether the top level's rows are being dragged to scroll.
    [[nodiscard]] bool topLevelDragging() const;

    // What the view's levels read.
    /// The rows of a level as plain objects: label, glyph, destructive,
    /// isSelected, hasChildren, enabled.
    Q_INVOKABLE QVariantList rowsOf(int level) const;
    /// The header of a sub-menu level (its parent entry), as above.
    Q_INVOKABLE QVariantMap headerOf(int level) const;
    /// The index of the row of a level that opened the level above it; -1.
    Q_INVOKABLE int openedIndexOf(int level) const;
    /// A row's own activation (keys): runs its callback.
    Q_INVOKABLE void activate(QQuickItem *row);
    /// Folds the top sub-menu.
    Q_INVOKABLE void pop();
    /// The header row's callback: folds, or reopens a folding sub-menu.
    Q_INVOKABLE void toggleTop();

    // The press over the rows (global positions).
    /// The row under a global position in the top level, or null.
    [[nodiscard]] MenuRowAttached *rowAt(QPointF globalPosition) const;
    /// Holds the row under the press; false when there is none (the press
    /// is not tracked).
    bool startPress(QPointF globalPosition);
    void slidePress(QPointF globalPosition);
    void endPress(QPointF globalPosition);
    void cancelPress();

    // The press carried over from the popup's anchor.
    void slideCarried(QPointF globalPosition);
    void releaseCarried(QPointF globalPosition);
    void cancelCarried();

    /// Opens the sub-menu of a row with children.
    void push(QQuickItem *row, int index);

signals:
    void itemsChanged();
    void menuChanged();
    void heldChanged();
    void foldingChanged();
    void levelsChanged();
    void motionChanged();
    void platterChanged();
    void naturalSizeChanged();

private:
    class SpringRun;
    class HoldClock;

    [[nodiscard]] std::function<void()> callbackOf(const MenuRowAttached *row);
    void hold(const MenuRowAttached *row);
    void setHeld(std::optional<int> held);
    void setFolding(bool folding);
    void select(const std::function<void()> &callback);
    void unfoldTop();
    void springTo(double target, const SpringDescription &spring, std::function<void()> done);
    [[nodiscard]] double unfoldVelocity() const;
    void onUnfoldStatus();
    void syncLevels();
    void present();
    void followScope();
    void revealChecked();
    [[nodiscard]] ElasticPress *elastic() const;

    QJSValue itemsJs_;
    QList<CommonPopupMenuItem> items_;
    QPointer<QQuickItem> menu_;
    QPointer<QQuickItem> gestureArea_;
    QPointer<QQmlComponent> levelDelegate_;
    std::vector<PopupMenuStep> steps_;
    std::vector<PopupMenuLevel> levels_;
    std::vector<QPointer<PopupMenuCard>> cards_;
    bool folding_ = false;
    std::optional<int> held_;
    HoldClock *holdTimer_;
    std::function<void()> holdFired_;
    bool pressConsumed_ = false;
    bool carriedPressing_ = false;
    AnimationController *unfold_;
    SpringRun *run_ = nullptr;
    std::function<void()> runDone_;
    QSizeF naturalSize_;
    bool complete_ = false;
    bool presenting_ = false;
    QPointer<PopupScope> scope_;
    QPointer<Route> guardedRoute_;
    int guardId_ = -1;
    QMetaObject::Connection platterConnection_;
};

/// @brief The area that holds a menu's levels and recognises a press over
/// its rows: one primary-button pointer at a time, followed while it slides
/// and released over the row that then runs. It takes the release from
/// the row under it, so the row's own click never runs as well; keys still
/// activate rows.
class PopupMenuGestureArea : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(tovrin::CommonPopupMenuState *menuState READ menuState WRITE setMenuState NOTIFY menuStateChanged)

public:
    explicit PopupMenuGestureArea(QQuickItem *parent = nullptr);

    [[nodiscard]] CommonPopupMenuState *menuState() const { return state_; }
    void setMenuState(CommonPopupMenuState *state);
    [[nodiscard]] bool tracking() const { return tracked_.has_value(); }

signals:
    void menuStateChanged();

protected:
    bool childMouseEventFilter(QQuickItem *item, QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseUngrabEvent() override;
    void touchEvent(QTouchEvent *event) override;
    void touchUngrabEvent() override;

private:
    struct Tracked {
        const QPointingDevice *device = nullptr;
        int id = 0;
    };
    /// Whether the event was the tracked pointer's release (taken).
    bool follow(QSinglePointEvent *event, QQuickItem *target);
    /// The same for a finger.
    bool followTouch(QTouchEvent *event, QQuickItem *target);
    void slide(QPointF globalPosition);
    void end(QPointF globalPosition);
    void cancel();

    QPointer<CommonPopupMenuState> state_;
    std::optional<Tracked> tracked_;
};

} // namespace tovrin
