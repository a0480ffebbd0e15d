/*
 * Finds the value of the nearest scope of one kind, once through the static lookups or
 * continuously through InsetScopeAttached. The kinds differ only in their test function and in
 * what stands in when no scope is found. A new value on a scope signals its attached readers,
 * which signal in turn only if their own result changed.
 */
#include "ui/view/inset_scopes.h"

#include "ui/scope/scope_follower.h"

namespace tovrin {

bool isBottomInsetScope(const QQuickItem *item)
{
    return qobject_cast<const BottomInsetScope *>(item) != nullptr;
}

bool isTopInsetScope(const QQuickItem *item)
{
    return qobject_cast<const TopInsetScope *>(item) != nullptr;
}

bool isFloatingBarScope(const QQuickItem *item)
{
    return qobject_cast<const FloatingBarScope *>(item) != nullptr;
}

namespace {

// The cast relies on isScope accepting nothing but InsetScope subclasses; a looser test would make
// it undefined behaviour.
std::optional<double> nearestValue(const QQuickItem *item, const ScopeTracker::Test &isScope)
{
    const auto *scope = static_cast<InsetScope *>(ScopeTracker::nearest(item, isScope));
    return scope != nullptr ? std::optional(scope->value()) : std::nullopt;
}

} // namespace

// Without a parent the attachee owns this object; BuildContextAttached passes itself instead.
// Starting value_ at the fallback means that finding no scope signals nothing.
InsetScopeAttached::InsetScopeAttached(
    QObject *attachee, ScopeTracker::Test isScope, std::optional<double> fallback, QObject *parent)
    : QObject(parent != nullptr ? parent : attachee)
    , fallback_(fallback)
    , value_(fallback)
{
    follower_ = new ScopeFollower(
        qobject_cast<QQuickItem *>(attachee), std::move(isScope),
        [this](QQuickItem *found) {
            return QList<QMetaObject::Connection>{connect(
                static_cast<InsetScope *>(found), &InsetScope::valueChanged, this, &InsetScopeAttached::update)};
        },
        [this] { update(); }, this);
    // Its first update ran before follower_ was set.
    update();
}

void InsetScopeAttached::update()
{
    // A null follower_, as during the follower's own construction, counts as no scope.
    const auto *scope = static_cast<InsetScope *>(follower_ != nullptr ? follower_->scope() : nullptr);
    const std::optional<double> next = scope != nullptr ? std::optional(scope->value()) : fallback_;
    // Comparing optionals keeps "no scope" apart from a scope set to 0: where the fallback is
    // empty, going from one to the other signals.
    if (next != value_) {
        value_ = next;
        emit valueChanged();
    }
}

InsetScope::InsetScope(QQuickItem *parent)
    : QQuickItem(parent)
{
}

void InsetScope::setValue(double value)
{
    // Assigning the same value again stays silent, so readers below do not recompute for nothing.
    if (value == value_) {
        return;
    }
    value_ = value;
    emit valueChanged();
}

double BottomInsetScope::of(const QQuickItem *item)
{
    // A missing scope and a scope of 0 look the same to the caller here, unlike in the other two
    // kinds.
    return nearestValue(item, isBottomInsetScope).value_or(0);
}

InsetScopeAttached *BottomInsetScope::qmlAttachedProperties(QObject *object)
{
    return new InsetScopeAttached(object, isBottomInsetScope, 0.0);
}

std::optional<double> TopInsetScope::of(const QQuickItem *item)
{
    return nearestValue(item, isTopInsetScope);
}

InsetScopeAttached *TopInsetScope::qmlAttachedProperties(QObject *object)
{
    return new InsetScopeAttached(object, isTopInsetScope, std::nullopt);
}

std::optional<double> FloatingBarScope::of(const QQuickItem *item)
{
    return nearestValue(item, isFloatingBarScope);
}

InsetScopeAttached *FloatingBarScope::qmlAttachedProperties(QObject *object)
{
    return new InsetScopeAttached(object, isFloatingBarScope, std::nullopt);
}

} // namespace tovrin
