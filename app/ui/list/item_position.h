#pragma once

// Where a row stands in its section, and the scopes that hand it down: the
// position itself, and the mark of a row drawn as a reorderable list's
// lifted drag proxy.

#include "enum/enum_table.h"

#include <optional>

#include <QObject>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

namespace tovrin {

class ScopeTracker;

enum class ItemPosition {
    start,
    middle,
    end,
    startAndEnd,
};
template <> struct EnumInfo<ItemPosition> {
    using E = ItemPosition;
    static constexpr std::string_view typeName = "ItemPosition";
    static constexpr std::array table{
        TOVRIN_MEMBER(start),
        TOVRIN_MEMBER(middle),
        TOVRIN_MEMBER(end),
        TOVRIN_MEMBER(startAndEnd),
    };
};
static_assert(enumTableInOrder<ItemPosition>());

namespace ItemPositionExt {
/// The position of row i among n rows of one section.
[[nodiscard]] ItemPosition of(int index, int count);
/// Corner radius of the top and bottom edges of a card row; rows outside a
/// section (none) are square.
[[nodiscard]] double topRadius(std::optional<ItemPosition> position);
[[nodiscard]] double bottomRadius(std::optional<ItemPosition> position);
/// Whether a row draws a separator below itself: not the last row of a
/// section, and never the lifted drag proxy.
[[nodiscard]] bool separated(std::optional<ItemPosition> position, bool proxy);
} // namespace ItemPositionExt

/// The positions for QML: `ItemPosition.Start` .. `ItemPosition.StartAndEnd`;
/// `ItemPosition.None` (-1) outside a section.
namespace ItemPositionQml {
Q_NAMESPACE
QML_NAMED_ELEMENT(ItemPosition)
enum Value { None = -1, Start, Middle, End, StartAndEnd };
Q_ENUM_NS(Value)
} // namespace ItemPositionQml

/// @brief `ItemPositionProvider.position` of an item: the position of the
/// nearest provider above it, `ItemPosition.None` without one.
class ItemPositionAttached : public QObject {
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(int position READ position NOTIFY positionChanged)

public:
    explicit ItemPositionAttached(QObject *attachee);
    [[nodiscard]] int position() const { return position_; }

signals:
    void positionChanged();

private:
    void follow();
    void update();

    ScopeTracker *tracker_ = nullptr;
    QMetaObject::Connection scopeConnection_;
    int position_ = ItemPositionQml::None;
};

/// @brief Hands one row its place in a section.
class ItemPositionProvider : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    QML_ATTACHED(tovrin::ItemPositionAttached)
    Q_PROPERTY(int position READ position WRITE setPosition NOTIFY positionChanged)

public:
    explicit ItemPositionProvider(QQuickItem *parent = nullptr);
    [[nodiscard]] int position() const { return position_; }
    void setPosition(int position);

    /// The position of the nearest provider above an item, or none.
    [[nodiscard]] static std::optional<ItemPosition> of(const QQuickItem *item);
    static ItemPositionAttached *qmlAttachedProperties(QObject *object);

signals:
    void positionChanged();

private:
    int position_ = ItemPositionQml::Middle;
};

/// @brief `ProxyDecoratorProvider.active` and `.lift` of an item: whether it
/// is drawn as the lifted drag proxy, and the lift progress 0..1.
class ProxyDecoratorAttached : public QObject {
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(bool active READ active NOTIFY changed)
    Q_PROPERTY(double lift READ lift NOTIFY changed)

public:
    explicit ProxyDecoratorAttached(QObject *attachee);
    [[nodiscard]] bool active() const { return active_; }
    [[nodiscard]] double lift() const { return lift_; }

signals:
    void changed();

private:
    void follow();
    void update();

    ScopeTracker *tracker_ = nullptr;
    QMetaObject::Connection scopeConnection_;
    bool active_ = false;
    double lift_ = 0;
};

/// @brief Marks its subtree as a reorderable list's lifted drag proxy and
/// carries the lift progress.
class ProxyDecoratorProvider : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    QML_ATTACHED(tovrin::ProxyDecoratorAttached)
    Q_PROPERTY(double lift READ lift WRITE setLift NOTIFY liftChanged)
    /// A list may keep a decorator around every row and switch on the one
    /// that is dragged; an inactive provider marks nothing.
    Q_PROPERTY(bool active READ active WRITE setActive NOTIFY liftChanged)

public:
    explicit ProxyDecoratorProvider(QQuickItem *parent = nullptr);
    [[nodiscard]] double lift() const { return lift_; }
    void setLift(double lift);
    [[nodiscard]] bool active() const { return active_; }
    void setActive(bool active);

    static ProxyDecoratorAttached *qmlAttachedProperties(QObject *object);

signals:
    void liftChanged();

private:
    double lift_ = 0;
    bool active_ = true;
};

} // namespace tovrin
