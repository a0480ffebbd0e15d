/*
 * Lets content find out how it is shown, from the nearest SheetProvider, and reach the lift
 * notifier of the nearest SheetOverhangScope. The sheet type can be looked up once or followed
 * through SheetProviderAttached, which recomputes when the provider's type changes or its follower
 * calls back. The notifier is only looked up, so callers connect to the object they get.
 */
#include "ui/view/sheet_provider.h"

#include "ui/scope/scope_follower.h"

#include <algorithm>

namespace tovrin {

namespace {

bool isSheetProvider(const QQuickItem *item)
{
    return qobject_cast<const SheetProvider *>(item) != nullptr;
}

} // namespace

SheetProviderAttached::SheetProviderAttached(QObject *attachee, QObject *parent)
    : QObject(parent != nullptr ? parent : attachee)
{
    // The callbacks capture this, so the follower is made a child and does not outlive it.
    follower_ = new ScopeFollower(
        qobject_cast<QQuickItem *>(attachee), isSheetProvider,
        [this](QQuickItem *found) {
            return QList<QMetaObject::Connection>{connect(static_cast<SheetProvider *>(found),
                &SheetProvider::typeChanged, this, &SheetProviderAttached::update)};
        },
        [this] { update(); }, this);
    // Its first update ran before follower_ was set.
    update();
}

void SheetProviderAttached::update()
{
    const auto *scope = static_cast<SheetProvider *>(follower_ != nullptr ? follower_->scope() : nullptr);
    // No provider stays distinct from bottomSheet, whose number is 0, so QML sees undefined and
    // not 0.
    const std::optional<SheetType> next = scope != nullptr ? std::optional(scope->sheetType()) : std::nullopt;
    if (next != type_) {
        type_ = next;
        emit typeChanged();
    }
}

SheetProvider::SheetProvider(QQuickItem *parent)
    : QQuickItem(parent)
{
}

void SheetProvider::setType(int type)
{
    // QML passes a plain int, so it is clamped before the cast: -1 becomes bottomSheet and 9
    // becomes page. This needs page to stay the last enumerator. Setting 9 on a provider already
    // at page signals nothing.
    const auto next = static_cast<SheetType>(std::clamp(type, 0, static_cast<int>(SheetType::page)));
    if (next == type_) {
        return;
    }
    type_ = next;
    emit typeChanged();
}

std::optional<SheetType> SheetProvider::of(const QQuickItem *item)
{
    const auto *scope = static_cast<SheetProvider *>(ScopeTracker::nearest(item, isSheetProvider));
    return scope != nullptr ? std::optional(scope->sheetType()) : std::nullopt;
}

SheetProviderAttached *SheetProvider::qmlAttachedProperties(QObject *object)
{
    return new SheetProviderAttached(object);
}

bool isSheetOverhangScope(const QQuickItem *item)
{
    return qobject_cast<const SheetOverhangScope *>(item) != nullptr;
}

void SheetOverhangScope::setOverhang(QObject *overhang)
{
    if (overhang != overhang_) {
        // overhang_ is a QPointer: the scope does not own the notifier, and reads null once it is
        // destroyed.
        overhang_ = overhang;
        emit overhangChanged();
    }
}

QObject *SheetOverhangScope::of(const QQuickItem *item)
{
    const auto *scope = static_cast<SheetOverhangScope *>(ScopeTracker::nearest(item, isSheetOverhangScope));
    // Null means either no scope or a scope with no notifier set.
    return scope != nullptr ? scope->overhang() : nullptr;
}

} // namespace tovrin
