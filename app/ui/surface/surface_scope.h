#pragma once

#include "ui/surface/surface_level.h"

#include <QColor>
#include <QObject>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

namespace tovrin {

class ScopeTracker;

/// The tiers for QML: `SurfaceLevel.Page` .. `SurfaceLevel.Inset`.
namespace SurfaceLevelQml {
Q_NAMESPACE
QML_NAMED_ELEMENT(SurfaceLevel)
enum Value { Page, Card, Block, Inset };
Q_ENUM_NS(Value)
} // namespace SurfaceLevelQml

/// @brief What an item reads of its surface: `SurfaceScope.level` (page
/// without a scope above), `.raisedLevel`, `.color` and `.raisedColor` (in
/// the lifted scheme inside an ElevatedSurfaceTheme). Notifies only on change.
class SurfaceScopeAttached : public QObject {
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(int level READ level NOTIFY levelChanged)
    Q_PROPERTY(int raisedLevel READ raisedLevel NOTIFY levelChanged)
    Q_PROPERTY(QColor color READ color NOTIFY colorChanged)
    Q_PROPERTY(QColor raisedColor READ raisedColor NOTIFY colorChanged)

public:
    explicit SurfaceScopeAttached(QObject *attachee);

    [[nodiscard]] int level() const { return static_cast<int>(level_); }
    [[nodiscard]] int raisedLevel() const { return static_cast<int>(SurfaceLevelExt::raised(level_)); }
    [[nodiscard]] QColor color() const;
    [[nodiscard]] QColor raisedColor() const;

signals:
    void levelChanged();
    void colorChanged();

private:
    void follow();
    void update();

    QQuickItem *item_ = nullptr;
    ScopeTracker *tracker_ = nullptr;
    QMetaObject::Connection scopeConnection_;
    SurfaceLevel level_ = SurfaceLevel::page;
};

/// @brief Sets the surface tier of everything below it.
class SurfaceScope : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    QML_ATTACHED(tovrin::SurfaceScopeAttached)
    Q_PROPERTY(int level READ level WRITE setLevel NOTIFY levelChanged)

public:
    explicit SurfaceScope(QQuickItem *parent = nullptr);

    [[nodiscard]] int level() const { return static_cast<int>(level_); }
    [[nodiscard]] SurfaceLevel surfaceLevel() const { return level_; }
    void setLevel(int level);

    static SurfaceScopeAttached *qmlAttachedProperties(QObject *object);

signals:
    void levelChanged();

private:
    SurfaceLevel level_ = SurfaceLevel::page;
};

/// @brief Marks a subtree as elevated (sheets, popups): its surfaces use
/// the theme's lifted dark scheme.
class ElevatedSurfaceTheme : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT

public:
    explicit ElevatedSurfaceTheme(QQuickItem *parent = nullptr);

    /// Whether an ElevatedSurfaceTheme lies above the item; never tracked,
    /// since an item's answer does not change while it stays where it is.
    Q_INVOKABLE static bool isIn(const QQuickItem *item);
};

} // namespace tovrin
