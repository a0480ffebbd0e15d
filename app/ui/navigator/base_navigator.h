#pragma once

#include "ui/navigator/page_route.h"

#include <QCoroTask>
#include <QJSValue>
#include <QObject>
#include <QPointer>
#include <QQmlComponent>
#include <QQuickItem>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <functional>

namespace tovrin {

class Navigator;

/// Makes what a page is made inside (scopes it must see) under the given
/// parent; the route fills it.
using PageWrapper = std::function<QQuickItem *(QQuickItem *parent)>;

/// Full pages open through here.
namespace BaseNavigator {

/// Opens `page` as a full page in the nearest navigator of `context` and
/// gives its result (null when it closes without one). The layout is read
/// once: the mobile layout pushes a CommonRoute; the desktop layout a
/// CommonDesktopRoute whose page, if its navigator drops it without a pop,
/// is pushed again after the next frame (null when the caller is gone by
/// then), and the result is the second page's. `around`, when given, makes
/// what the page is made inside.
[[nodiscard]] QCoro::Task<QVariant> push(QQuickItem *context, PageSpec page, PageWrapper around = {});
/// The same with a callback, which runs once with the result.
void push(QQuickItem *context, PageSpec page, std::function<void(const QVariant &)> done, PageWrapper around = {});

} // namespace BaseNavigator

/// @brief Runs a callback when it goes: the desktop push's watch on its
/// page, which learns of a page dropped with its navigator.
class DropWatch : public QQuickItem {
    Q_OBJECT

public:
    DropWatch(std::function<void()> onDispose, QQuickItem *parent);
    ~DropWatch() override;
    DropWatch(const DropWatch &) = delete;
    DropWatch &operator=(const DropWatch &) = delete;

private:
    std::function<void()> onDispose_;
};

/// The navigator sheets are pushed in: the nearest one.
[[nodiscard]] Navigator *sheetNavigatorOf(const QQuickItem *item);
/// The cover of the route holding the item (made on first request): 0
/// while nothing covers the route, a covering sheet's animation while one
/// lies on it. Always dismissed outside every route.
[[nodiscard]] AnimationValue *sheetCoverOf(const QQuickItem *item);
/// The same for a route.
[[nodiscard]] ProxyAnimation *coverOfRoute(Route *route);

/// @brief What a sheet route carries so the route below it can follow it:
/// it drives the previous route's cover with its own animation.
class SheetCoverRouteMixin {
public:
    /// Call from the route's didChangePrevious.
    void coverPrevious(Route *self, Route *previous);
    /// Call from the route's dispose.
    void uncover(Route *self);

private:
    QPointer<ProxyAnimation> cover_;
};

namespace BuildContextExtension {
/// Pops the nearest navigator of the item with the result.
void safeNestedPop(const QQuickItem *item, const QVariant &result = {});
} // namespace BuildContextExtension

/// @brief The root navigator as code without a view reaches it: the given
/// one, or without one whichever navigator is the root at the time of the
/// call.
class RootNavigatorAccess {
public:
    RootNavigatorAccess() = default;
    explicit RootNavigatorAccess(Navigator *navigator);
    /// Whether there are pages above the first one.
    [[nodiscard]] bool canPop() const;
    void popToFirst();
    /// Pops the top page, when there is one above the first.
    void pop();
    /// Hands the back request to the current route's guards (the first
    /// route's too, so a guard on it can take the request over); true
    /// only when a route or one of its layers was popped.
    bool maybePop();

private:
    [[nodiscard]] Navigator *navigator() const;

    QPointer<Navigator> navigator_;
    bool followsRoot_ = true;
};

/// @brief Pages for QML: `BaseNavigator.push(context, component,
/// properties, done)`, where `done(result)` runs once; `pop(context,
/// result)` pops the nearest navigator; `pageResult(context, fn)` registers
/// the page's result function with its route.
class BaseNavigatorQml : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(BaseNavigator)
    QML_SINGLETON

public:
    using QObject::QObject;
    Q_INVOKABLE static void push(
        QQuickItem *context, QQmlComponent *page, const QVariantMap &properties = {}, const QJSValue &done = {});
    Q_INVOKABLE static void pop(QQuickItem *context, const QVariant &result = {});
    Q_INVOKABLE static void pageResult(QQuickItem *context, const QJSValue &result);
};

} // namespace tovrin
