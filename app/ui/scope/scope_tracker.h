#pragma once

#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QQuickItem>

#include <functional>

namespace tovrin {

/// @brief Finds the nearest ancestor item of a kind and keeps finding it.
///
/// Qt Quick has no public propagation of attached properties, so scopes
/// that pass a value down the item tree (surface tier, route state, icon
/// theme, ...) use this: it walks parentItem() from the watched item, listens
/// for reparenting of every item on the way up, and says when the nearest
/// scope changes. An item that is itself a scope looks above itself, so a
/// scope can read the one that encloses it.
class ScopeTracker : public QObject {
    Q_OBJECT
public:
    using Test = std::function<bool(const QQuickItem *)>;

    ScopeTracker(QQuickItem *item, Test isScope, QObject *parent = nullptr);

    /// The nearest scope, or null.
    [[nodiscard]] QQuickItem *scope() const { return scope_; }

    /// Whether an item lies below (or is) a scope of the kind, without tracking.
    [[nodiscard]] static QQuickItem *nearest(const QQuickItem *item, const Test &isScope);

signals:
    void scopeChanged();

private:
    void rewire();
    void scheduleRewire();

    QPointer<QQuickItem> item_;
    Test isScope_;
    QPointer<QQuickItem> scope_;
    QList<QMetaObject::Connection> connections_;
    bool rewireQueued_ = false;
};

} // namespace tovrin
