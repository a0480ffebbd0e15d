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
///
/// When an item on the way up moves, only the part of the walk above it is
/// looked at again: a tree being taken down, which unparents every item from
/// the top, costs each tracker one disconnection per item it watched.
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
    /// One item on the way up and what the tracker listens to on it.
    struct Link {
        QQuickItem *node = nullptr;
        QMetaObject::Connection destroyed;
        /// None on the scope itself: what lies above it does not matter.
        QMetaObject::Connection parentChanged;
    };

    /// Walks again from the watched item.
    void rewire();
    /// Walks again above `node`, an item of the walk whose parent changed.
    void rewireAbove(QQuickItem *node);
    /// Drops the links from `first` on and walks up from `from`.
    void walkFrom(qsizetype first, QQuickItem *from);
    void scheduleRewire();

    QPointer<QQuickItem> item_;
    Test isScope_;
    QPointer<QQuickItem> scope_;
    QMetaObject::Connection itemParentChanged_;
    QList<Link> links_;
    bool rewireQueued_ = false;
};

} // namespace tovrin
