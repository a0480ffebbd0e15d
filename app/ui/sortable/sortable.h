#pragma once

// Sort mode: the page frame's flag (SortModeScope), the rows that take part
// (SortableItem), and the slot in which a row's trailing view gives way to
// its drag handle (SortableSlot).

#include "ui/models/app_bar_records.h"

#include <QObject>
#include <QPointer>
#include <QQmlComponent>
#include <QQuickItem>
#include <QVariantAnimation>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace tovrin {

class ScopeTracker;

/// @brief Publishes the page frame's sort-mode flag to the page body.
class SortModeScope : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool isSorting READ isSorting WRITE setIsSorting NOTIFY isSortingChanged)

public:
    explicit SortModeScope(QQuickItem *parent = nullptr);
    [[nodiscard]] bool isSorting() const { return isSorting_; }
    void setIsSorting(bool sorting);

    /// The nearest scope above an item, or null.
    [[nodiscard]] static SortModeScope *maybeOf(const QQuickItem *item);

signals:
    void isSortingChanged();

private:
    bool isSorting_ = false;
};

/// @brief The place of a sortable row and whether its page is sorting.
struct SortableRowPair {
    int index = 0;
    bool isSorting = false;
    bool operator==(const SortableRowPair &) const = default;
};

/// @brief `SortableItem.present`, `.index` and `.isSorting` of an item: the
/// pair of the nearest SortableItem above it (not present, false outside).
class SortableItemAttached : public QObject {
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(bool present READ present NOTIFY changed)
    Q_PROPERTY(int index READ index NOTIFY changed)
    Q_PROPERTY(bool isSorting READ isSorting NOTIFY changed)

public:
    explicit SortableItemAttached(QObject *attachee);
    [[nodiscard]] bool present() const { return pair_.has_value(); }
    [[nodiscard]] int index() const { return pair_ ? pair_->index : -1; }
    [[nodiscard]] bool isSorting() const { return pair_ && pair_->isSorting; }

signals:
    void changed();

private:
    void follow();
    void update();

    ScopeTracker *tracker_ = nullptr;
    QMetaObject::Connection scopeConnection_;
    std::optional<SortableRowPair> pair_;
};

/// @brief Wraps a reorderable row: its index in the list, with the sort-mode
/// flag of the nearest SortModeScope (false without one).
class SortableItem : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    QML_ATTACHED(tovrin::SortableItemAttached)
    Q_PROPERTY(int index READ index WRITE setIndex NOTIFY pairChanged)
    Q_PROPERTY(bool isSorting READ isSorting NOTIFY pairChanged)

public:
    explicit SortableItem(QQuickItem *parent = nullptr);
    [[nodiscard]] int index() const { return pair_.index; }
    void setIndex(int index);
    [[nodiscard]] bool isSorting() const { return pair_.isSorting; }
    [[nodiscard]] SortableRowPair pair() const { return pair_; }

    /// The pair of the nearest SortableItem above an item, or none.
    [[nodiscard]] static std::optional<SortableRowPair> maybeOf(const QQuickItem *item);
    static SortableItemAttached *qmlAttachedProperties(QObject *object);

signals:
    void pairChanged();

private:
    void followScope();
    void refresh();

    ScopeTracker *tracker_ = nullptr;
    QMetaObject::Connection scopeConnection_;
    SortableRowPair pair_;
};

/// The app-bar action that switches sort mode: the sort glyph, "Sort" as
/// its tooltip, never loading.
[[nodiscard]] IconButtonData sortModeAction(VoidCallback onPressed, bool isSelected);

/// The shapes of the morph between a row's trailing view and its handle, as
/// functions of the controller's value v (rising 0 → 1 over 650 ms when
/// sorting starts, falling 1 → 0 over 420 ms when it ends).
namespace SortableProgress {
/// How far the slot's width has gone from the trailing view's to the handle's.
[[nodiscard]] double widthProgress(bool isSorting, double v);
/// The trailing view's scale about its centre.
[[nodiscard]] double trailingScale(bool isSorting, double v);
/// The handle's slide in from the end edge (the spring overshoots 1).
[[nodiscard]] double handleProgress(bool isSorting, double v);
} // namespace SortableProgress

/// @brief Holds a row's trailing view and, in sort mode, its drag handle, and
/// morphs between the two.
///
/// Both children hug the end edge, centred vertically. The trailing view
/// scales about its centre; the handle slides in from one handle width
/// beyond the end edge; the slot's width moves from one to the other. The
/// handle (made from `handleComponent` with the row's `index`) exists while
/// sorting and while the exit run lasts. The trailing view takes no focus
/// while sorting, and no pointer while sorting or shrunk to nothing.
class SortableSlot : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool isSorting READ isSorting WRITE setIsSorting NOTIFY isSortingChanged)
    Q_PROPERTY(int index READ index WRITE setIndex NOTIFY indexChanged)
    Q_PROPERTY(QQuickItem *trailing READ trailing WRITE setTrailing NOTIFY trailingChanged)
    Q_PROPERTY(QQmlComponent *handleComponent READ handleComponent WRITE setHandleComponent NOTIFY handleChanged)
    Q_PROPERTY(QQuickItem *handle READ handle NOTIFY handleChanged)
    Q_PROPERTY(bool rightToLeft READ rightToLeft WRITE setRightToLeft NOTIFY rightToLeftChanged)
    /// The controller's value; tests may set it to stop the run at a point.
    Q_PROPERTY(double value READ value WRITE setValue NOTIFY valueChanged)
    Q_PROPERTY(bool running READ running NOTIFY runningChanged)
    Q_PROPERTY(double trailingScale READ trailingScale NOTIFY valueChanged)

public:
    explicit SortableSlot(QQuickItem *parent = nullptr);
    ~SortableSlot() override;

    [[nodiscard]] bool isSorting() const { return isSorting_; }
    void setIsSorting(bool sorting);
    [[nodiscard]] int index() const { return index_; }
    void setIndex(int index);
    [[nodiscard]] QQuickItem *trailing() const { return trailing_; }
    void setTrailing(QQuickItem *trailing);
    [[nodiscard]] QQmlComponent *handleComponent() const { return handleComponent_; }
    void setHandleComponent(QQmlComponent *component);
    [[nodiscard]] QQuickItem *handle() const { return handle_; }
    [[nodiscard]] bool rightToLeft() const { return rightToLeft_; }
    void setRightToLeft(bool rightToLeft);
    [[nodiscard]] double value() const { return value_; }
    void setValue(double value);
    [[nodiscard]] bool running() const { return run_.state() == QAbstractAnimation::Running; }
    [[nodiscard]] double trailingScale() const { return SortableProgress::trailingScale(isSorting_, value_); }

signals:
    void isSortingChanged();
    void indexChanged();
    void trailingChanged();
    void handleChanged();
    void rightToLeftChanged();
    void valueChanged();
    void runningChanged();

protected:
    void componentComplete() override;
    bool childMouseEventFilter(QQuickItem *item, QEvent *event) override;

private:
    void relayout();
    void syncHandle();
    [[nodiscard]] bool trailingTakesPointer() const;

    bool isSorting_ = false;
    int index_ = 0;
    bool rightToLeft_ = false;
    double value_ = 0;
    QPointer<QQuickItem> trailing_;
    QQuickItem *box_ = nullptr;
    QPointer<QQmlComponent> handleComponent_;
    QPointer<QQuickItem> handle_;
    QVariantAnimation run_;
    QList<QMetaObject::Connection> trailingConnections_;
};

/// What a key does to a sort handle.
enum class SortHandleEffect { none, toggleLift, drop, moveUp, moveDown };

struct SortHandleKeyResult {
    SortHandleEffect effect = SortHandleEffect::none;
    bool handled = false;
    bool operator==(const SortHandleKeyResult &) const = default;
};

/// The handle's key table. A press is a key down unless auto-repeated;
/// every release counts as a key up.
[[nodiscard]] SortHandleKeyResult sortHandleKey(int key, bool press, bool autoRepeat, bool lifted);

/// @brief Sort-mode helpers for QML: `Sortable.keyEffect(...)`, the nearest
/// reorderable list of an item, the sort-mode action as a plain object.
class Sortable : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;
    enum Effect { None, ToggleLift, Drop, MoveUp, MoveDown };
    Q_ENUM(Effect)

    /// {effect, handled} for a key event.
    Q_INVOKABLE static QVariantMap keyEffect(int key, bool press, bool autoRepeat, bool lifted);
    /// The nearest ReorderableList above an item (the list itself, not a
    /// wrapper around it), or null.
    Q_INVOKABLE static QQuickItem *listOf(QQuickItem *item);
    /// The sort-mode action for a QML header or app bar: {glyph, tooltip,
    /// onPressed, isLoading, isSelected}.
    Q_INVOKABLE static QVariantMap sortModeAction(const QJSValue &onPressed, bool isSelected);
};

} // namespace tovrin
