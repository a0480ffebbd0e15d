#pragma once

#include "ui/scope/scope_tracker.h"

#include <QObject>
#include <QQuickItem>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace tovrin {

class ScopeFollower;

/// @brief `BottomInsetScope.value` and its kin as an item reads them: the
/// nearest scope's value, else the kind's default (0 for the bottom inset,
/// undefined for the others). Notifies only on change.
class InsetScopeAttached : public QObject {
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(QVariant value READ value NOTIFY valueChanged)

public:
    InsetScopeAttached(
        QObject *attachee, ScopeTracker::Test isScope, std::optional<double> fallback, QObject *parent = nullptr);

    [[nodiscard]] QVariant value() const { return value_ ? QVariant(*value_) : QVariant(); }
    [[nodiscard]] std::optional<double> read() const { return value_; }

signals:
    void valueChanged();

private:
    void update();

    ScopeFollower *follower_ = nullptr;
    std::optional<double> fallback_;
    std::optional<double> value_;
};

/// @brief A scope with one value in logical pixels, for the items below it.
class InsetScope : public QQuickItem {
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(double value READ value WRITE setValue NOTIFY valueChanged)

public:
    explicit InsetScope(QQuickItem *parent = nullptr);
    [[nodiscard]] double value() const { return value_; }
    void setValue(double value);

signals:
    void valueChanged();

private:
    double value_ = 0;
};

/// @brief Extra room floating bars take from the bottom of the content below.
class BottomInsetScope : public tovrin::InsetScope {
    Q_OBJECT
    QML_ELEMENT
    QML_ATTACHED(tovrin::InsetScopeAttached)

public:
    using InsetScope::InsetScope;
    /// The nearest scope's value, 0 without one.
    [[nodiscard]] static double of(const QQuickItem *item);
    static InsetScopeAttached *qmlAttachedProperties(QObject *object);
};

/// @brief The top padding content below must use instead of the computed one.
class TopInsetScope : public tovrin::InsetScope {
    Q_OBJECT
    QML_ELEMENT
    QML_ATTACHED(tovrin::InsetScopeAttached)

public:
    using InsetScope::InsetScope;
    /// The nearest scope's value, none without one.
    [[nodiscard]] static std::optional<double> of(const QQuickItem *item);
    static InsetScopeAttached *qmlAttachedProperties(QObject *object);
};

/// @brief How far a floating app bar reaches into the content from the top.
class FloatingBarScope : public tovrin::InsetScope {
    Q_OBJECT
    QML_ELEMENT
    QML_ATTACHED(tovrin::InsetScopeAttached)

public:
    using InsetScope::InsetScope;
    /// The nearest scope's value, none without one.
    [[nodiscard]] static std::optional<double> of(const QQuickItem *item);
    static InsetScopeAttached *qmlAttachedProperties(QObject *object);
};

/// Whether the item is a scope of each kind (the readers' tests).
[[nodiscard]] bool isBottomInsetScope(const QQuickItem *item);
[[nodiscard]] bool isTopInsetScope(const QQuickItem *item);
[[nodiscard]] bool isFloatingBarScope(const QQuickItem *item);

} // namespace tovrin
