#pragma once

#include "ui/scope/scope_tracker.h"

#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QQuickItem>

#include <functional>

namespace tovrin {

/// @brief An attached reader's link to its nearest scope: when the nearest
/// scope changes, the old scope's signals are let go, `wire` connects the
/// new one's (a null scope wires nothing) and `update` runs once.
class ScopeFollower : public QObject {
public:
    using Wire = std::function<QList<QMetaObject::Connection>(QQuickItem *scope)>;

    ScopeFollower(
        QQuickItem *item, ScopeTracker::Test isScope, Wire wire, std::function<void()> update, QObject *parent);
    ~ScopeFollower() override;
    ScopeFollower(const ScopeFollower &) = delete;
    ScopeFollower &operator=(const ScopeFollower &) = delete;

    /// The nearest scope, or null.
    [[nodiscard]] QQuickItem *scope() const { return tracker_ != nullptr ? tracker_->scope() : nullptr; }

private:
    void follow();

    ScopeTracker *tracker_ = nullptr;
    Wire wire_;
    std::function<void()> update_;
    QList<QMetaObject::Connection> connections_;
};

} // namespace tovrin
