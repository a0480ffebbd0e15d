/*
 * Pushes pages on the navigator around an item and delivers their result, either as a task or
 * through a callback. The push picks a mobile or a desktop route; on desktop a watch item inside
 * the page notices when the page is destroyed without a normal close, and the page is then pushed
 * again after a frame. The sheet part lets a route read, through a proxy kept among its children,
 * the animation of the sheet lying over it. The remaining functions are thin access for QML and
 * for code that holds a navigator which may be gone.
 */
#include "ui/navigator/base_navigator.h"

#include "common/async/run_after_frame.h"
#include "ui/navigator/navigator.h"
#include "ui/view/view_scope.h"

#include <QJSEngine>
#include <QQmlEngine>

#include <memory>

namespace tovrin {

namespace {

const QString coverName = QStringLiteral("sheetCover");

// The result is passed on by copy, and the code relies on the copies sharing one outcome: the
// caller waits on its own while a route or a later push completes another. Each path that ends
// without a page completes it with an empty value, so that no caller is left waiting.
void pushInto(const QPointer<QQuickItem> &context, const PageSpec &page, const PageWrapper &around, RouteResult result)
{
    Navigator *navigator = Navigator::of(context);
    if (navigator == nullptr) {
        qWarning("BaseNavigator: push from an item without a navigator above it");
        result.complete({});
        return;
    }
    if (ViewScope::isMobileOf(context, false)) {
        auto *route = new CommonRoute(page);
        route->setPageWrapper(around);
        route->popped().whenComplete([result](const QVariant &value) mutable { result.complete(value); });
        navigator->push(route);
        return;
    }
    // A normal close completes the route before its page goes, so only a
    // page dropped with its navigator is pushed again.
    auto completed = std::make_shared<bool>(false);
    auto reopenIfDropped = [context, page, around, result, completed] {
        if (*completed) {
            return;
        }
        // The dropped route's own null completion is not the page's result.
        *completed = true;
        // A navigator can go between frames with nothing left to draw: ask
        // for the frame, or the page would never come back nor its future end.
        runAfterFrame([context, page, around, result]() mutable {
            // The item may have been destroyed or taken out of its window in the meantime. A new
            // push looks up the navigator and the mobile state afresh, so a page dropped on
            // desktop can come back as a mobile route.
            if (context && context->window() != nullptr) {
                pushInto(context, page, around, result);
            } else {
                result.complete({});
            }
        });
    };
    auto *route = new CommonDesktopRoute(page);
    route->setPageWrapper([reopenIfDropped, around](QQuickItem *parent) -> QQuickItem * {
        // The watch becomes the parent handed to the wrapper, so it encloses what the wrapper
        // builds and is destroyed along with the page.
        auto *watch = new DropWatch(reopenIfDropped, parent);
        if (!around) {
            return watch;
        }
        fillParent(watch);
        return around(watch);
    });
    route->popped().whenComplete([result, completed](const QVariant &value) mutable {
        // Whichever comes first sets the flag. On a normal close this callback does, and the watch
        // then does nothing; when the navigator is dropped the watch does, and the route's late
        // completion is ignored here.
        if (*completed) {
            return;
        }
        *completed = true;
        result.complete(value);
    });
    navigator->push(route);
}

} // namespace

namespace BaseNavigator {

// Not a coroutine itself: the page is pushed during the call, whether or not the returned task is
// awaited.
QCoro::Task<QVariant> push(QQuickItem *context, PageSpec page, PageWrapper around)
{
    RouteResult result;
    pushInto(QPointer<QQuickItem>(context), page, around, result);
    return result.wait();
}

void push(QQuickItem *context, PageSpec page, std::function<void(const QVariant &)> done, PageWrapper around)
{
    RouteResult result;
    // Attached before the push, since without a navigator the result is completed inside it.
    result.whenComplete(std::move(done));
    pushInto(QPointer<QQuickItem>(context), page, around, result);
}

} // namespace BaseNavigator

DropWatch::DropWatch(std::function<void()> onDispose, QQuickItem *parent)
    : QQuickItem(parent)
    , onDispose_(std::move(onDispose))
{
    setParentItem(parent);
}

DropWatch::~DropWatch()
{
    // This runs in the middle of a teardown, which is why the callback given by pushInto leaves
    // the new push to a later frame.
    if (onDispose_) {
        onDispose_();
    }
}

Navigator *sheetNavigatorOf(const QQuickItem *item)
{
    return Navigator::of(item);
}

// Created on first request and found again by its object name, so the page reading the cover and
// the sheet driving it get the same object whichever asks first.
ProxyAnimation *coverOfRoute(Route *route)
{
    if (route == nullptr) {
        return nullptr;
    }
    // The cover lives as long as its route, as one of its children.
    auto *cover = route->findChild<ProxyAnimation *>(coverName, Qt::FindDirectChildrenOnly);
    if (cover == nullptr) {
        cover = new ProxyAnimation(nullptr, route);
        cover->setObjectName(coverName);
    }
    return cover;
}

AnimationValue *sheetCoverOf(const QQuickItem *item)
{
    Route *route = Navigator::routeOf(item);
    return route != nullptr ? static_cast<AnimationValue *>(coverOfRoute(route)) : AnimationValue::alwaysDismissed();
}

void SheetCoverRouteMixin::coverPrevious(Route *self, Route *previous)
{
    // Lets go of the route covered so far, which may differ from the new one, before taking the
    // next.
    uncover(self);
    if (previous != nullptr) {
        cover_ = coverOfRoute(previous);
        cover_->setParentAnimation(self->animation());
    }
}

void SheetCoverRouteMixin::uncover(Route *self)
{
    // A later sheet that took the same cover over keeps it.
    if (cover_ && cover_->parentAnimation() == self->animation()) {
        // Without a parent the proxy follows the dismissed constant, so the page below reads 0
        // again and is told if that is a change.
        cover_->setParentAnimation(nullptr);
    }
    cover_ = nullptr;
}

namespace BuildContextExtension {

void safeNestedPop(const QQuickItem *item, const QVariant &result)
{
    if (Navigator *navigator = Navigator::of(item)) {
        navigator->pop(result);
    }
}

} // namespace BuildContextExtension

RootNavigatorAccess::RootNavigatorAccess(Navigator *navigator)
    : navigator_(navigator)
    , followsRoot_(false)
{
}

Navigator *RootNavigatorAccess::navigator() const
{
    // The root is looked up at each call, so a root replaced later is picked up.
    return followsRoot_ ? Navigator::root() : navigator_.data();
}

bool RootNavigatorAccess::canPop() const
{
    const Navigator *nav = navigator();
    return nav != nullptr && nav->canPop();
}

void RootNavigatorAccess::popToFirst()
{
    if (Navigator *nav = navigator()) {
        nav->popToFirst();
    }
}

void RootNavigatorAccess::pop()
{
    // Unlike safeNestedPop, this asks canPop first and does nothing when the navigator refuses.
    if (Navigator *nav = navigator(); nav != nullptr && nav->canPop()) {
        nav->pop();
    }
}

bool RootNavigatorAccess::maybePop()
{
    Navigator *nav = navigator();
    return nav != nullptr && nav->maybePop();
}

void BaseNavigatorQml::push(
    QQuickItem *context, QQmlComponent *page, const QVariantMap &properties, const QJSValue &done)
{
    // The page can outlive the engine, so the callback checks this pointer before converting the
    // result. With a null context there is no engine and done is not called.
    QPointer<QJSEngine> engine = context != nullptr ? qmlEngine(context) : nullptr;
    BaseNavigator::push(context, PageSpec{page, properties}, [done, engine](const QVariant &result) {
        if (done.isCallable() && engine) {
            QJSValue(done).call({engine->toScriptValue(result)});
        }
    });
}

void BaseNavigatorQml::pop(QQuickItem *context, const QVariant &result)
{
    BuildContextExtension::safeNestedPop(context, result);
}

void BaseNavigatorQml::pageResult(QQuickItem *context, const QJSValue &result)
{
    auto *route = qobject_cast<PageRoute *>(Navigator::routeOf(context));
    if (route == nullptr) {
        return;
    }
    // Passing something other than a function clears a result set earlier.
    if (!result.isCallable()) {
        route->setPageResult({});
        return;
    }
    // The function is kept and called when the route asks for the result, so it can answer with
    // the page's state at that moment.
    route->setPageResult([result] { return QJSValue(result).call().toVariant(); });
}

} // namespace tovrin
