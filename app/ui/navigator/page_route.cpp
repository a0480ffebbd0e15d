#include "ui/navigator/page_route.h"

#include "common/async/run_after_frame.h"
#include "ui/env/route_scope.h"
#include "ui/navigator/drag_back_detector.h"
#include "ui/navigator/item_engine.h"
#include "ui/navigator/keyboard_inset_hold.h"
#include "ui/navigator/navigator.h"
#include "ui/navigator/shared_x_page_transition.h"

#include <QAccessible>
#include <QGuiApplication>
#include <QMetaType>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QtQml/qqml.h>

#include <utility>

namespace tovrin {

namespace {

constexpr int mobileMs = 450;
constexpr int desktopMs = 200;
constexpr int containerMs = 300;

} // namespace

void markAccessible(QQuickItem *item, int role, const QString &name)
{
    // Qt Quick keeps an item out of the accessibility tree unless it carries
    // the Accessible attached object, whose type Qt does not publish: reach
    // it through the QML type system, as `Accessible.role: ...` would.
    static const QMetaObject *const attachedType = QMetaType::fromName("QQuickAccessibleAttached*").metaObject();
    if (attachedType == nullptr) {
        qWarning("Navigator: Qt Quick's accessibility type is missing; items get no accessible node");
        return;
    }
    QObject *attached = qmlAttachedPropertiesObject(item, qmlAttachedPropertiesFunction(item, attachedType), true);
    if (attached != nullptr) {
        attached->setProperty("role", QVariant::fromValue(static_cast<QAccessible::Role>(role)));
        if (!name.isEmpty()) {
            attached->setProperty("name", name);
        }
    }
}

void markRouteNode(QQuickItem *item)
{
    // A pane of its own, so assistive tools announce a page change and keep
    // each page's children apart from those of the pages below.
    markAccessible(item, QAccessible::Pane);
}

void fillParent(QQuickItem *child)
{
    QQuickItem *parent = child->parentItem();
    if (parent == nullptr) {
        return;
    }
    child->setSize(parent->size());
    QObject::connect(parent, &QQuickItem::widthChanged, child, [child, parent] { child->setWidth(parent->width()); });
    QObject::connect(
        parent, &QQuickItem::heightChanged, child, [child, parent] { child->setHeight(parent->height()); });
}

QQmlEngine *engineOf(const QQuickItem *item)
{
    for (const QQuickItem *node = item; node != nullptr; node = node->parentItem()) {
        if (QQmlEngine *engine = qmlEngine(node)) {
            return engine;
        }
    }
    return nullptr;
}

QQuickItem *createItem(QQmlComponent *component, const QVariantMap &properties, QQuickItem *parent)
{
    // The item is placed before it completes, so what it reads of the
    // scopes above it (its route, the view) is there from the start. A
    // component made from C++ has no context of its own: the engine's.
    QQmlContext *context = component->creationContext();
    if (context == nullptr) {
        QQmlEngine *engine = engineOf(parent);
        context = engine != nullptr ? engine->rootContext() : nullptr;
    }
    if (context == nullptr) {
        qWarning("Navigator: no QML engine to make the item in");
        return nullptr;
    }
    QObject *object = component->beginCreate(context);
    auto *item = qobject_cast<QQuickItem *>(object);
    if (item == nullptr) {
        qWarning("Navigator: the item could not be made: %s", qPrintable(component->errorString()));
        delete object;
        return nullptr;
    }
    component->setInitialProperties(item, properties);
    QQmlEngine::setObjectOwnership(item, QQmlEngine::CppOwnership);
    item->setParent(parent);
    item->setParentItem(parent);
    return item;
}

QQuickItem *buildPage(const PageSpec &page, QQuickItem *parent)
{
    if (!page.component) {
        qWarning("Navigator: a page without a component");
        return nullptr;
    }
    QQuickItem *item = createItem(page.component, page.properties, parent);
    if (item != nullptr) {
        fillParent(item);
        page.component->completeCreate();
    }
    return item;
}

bool isMirrored(const QQuickItem *item)
{
    // LayoutMirroring's attached object is a child of the item it is set on.
    for (const QQuickItem *node = item; node != nullptr; node = node->parentItem()) {
        for (const QObject *child : node->children()) {
            if (qstrcmp(child->metaObject()->className(), "QQuickLayoutMirroringAttached") != 0) {
                continue;
            }
            const bool enabled = child->property("enabled").toBool();
            if (node == item || child->property("childrenInherit").toBool()) {
                return enabled;
            }
        }
    }
    return QGuiApplication::layoutDirection() == Qt::RightToLeft;
}

PageRoute::PageRoute(Kind kind, PageSpec page, QObject *parent)
    : Route(parent)
    , DragBackRouteMixin(this)
    , kind_(kind)
    , spec_(std::move(page))
{
}

SharedXPageTransition *PageRoute::transition() const
{
    return transition_;
}

QVariant PageRoute::currentResult() const
{
    return pageResult_ ? pageResult_() : QVariant();
}

AnimationController *PageRoute::createAnimationController()
{
    if (kind_ == Kind::first) {
        return nullptr;
    }
    auto *controller = new AnimationController(this);
    const int ms = kind_ == Kind::desktop ? desktopMs : kind_ == Kind::container ? containerMs : mobileMs;
    controller->setDuration(ms);
    controller->setReverseDuration(ms);
    // A navigator whose tickers are off keeps every route's clock still.
    controller->setMuted(navigator() != nullptr && !navigator()->tickerMode());
    return controller;
}

void PageRoute::buildContent(QQuickItem *layer)
{
    QQuickItem *host = layer;
    if (kind_ != Kind::first) {
        auto *detector = new DragBackDetector(this, layer);
        fillParent(detector);
        host = detector;
    }
    box_ = new QQuickItem(host);
    box_->setParentItem(host);
    box_->setObjectName(pageSlideName);
    fillParent(box_);
    QQuickItem *scopeParent = box_;
    if (kind_ == Kind::mobile) {
        transition_ = new SharedXPageTransition(this, box_);
        fillParent(transition_);
        scopeParent = transition_->content();
    }
    scope_ = new RouteScope(scopeParent);
    scope_->setParentItem(scopeParent);
    fillParent(scope_);
    markRouteNode(scope_);
    // Both page routes hold a covered page's keyboard inset still.
    auto *hold = new KeyboardInsetHold(scope_);
    hold->setParentItem(scope_);
    fillParent(hold);
    QQuickItem *pageParent = hold;
    if (wrapper_) {
        pageParent = wrapper_(hold);
        fillParent(pageParent);
    }
    page_ = buildPage(spec_, pageParent);
    if (AnimationController *c = controller()) {
        connect(c, &AnimationValue::valueChanged, this, &PageRoute::updateTransition);
        connect(c, &AnimationValue::statusChanged, this, &PageRoute::updateArriving);
        connect(c, &AnimationValue::valueChanged, this, &PageRoute::updateArriving);
    }
    connect(this, &PageRoute::dragBackChanged, this, &PageRoute::updateTransition);
    connect(box_, &QQuickItem::widthChanged, this, &PageRoute::updateTransition);
    updateTransition();
    updateArriving();
}

void PageRoute::updateTransition()
{
    if (!box_) {
        return;
    }
    const double v = animation()->value();
    if (dragBack()) {
        // The page follows the finger at full strength.
        box_->setOpacity(1);
        box_->setX((1 - v) * box_->width() * readingDirection());
    } else {
        // The mobile page fades through its veils, never through opacity.
        box_->setOpacity(kind_ == Kind::desktop ? v : 1);
        box_->setX(0);
    }
}

void PageRoute::didChangePrevious(Route *previous)
{
    Route::didChangePrevious(previous);
    if (transition_) {
        // The page below fades itself only when it is a settled mobile page.
        const auto *page = qobject_cast<const PageRoute *>(previous);
        transition_->setPreviousSettled(page != nullptr && page->kind() == Kind::mobile
            && page->metaObject() == &CommonRoute::staticMetaObject
            && page->animation()->status() == AnimationStatus::completed
            && page->secondaryAnimation()->status() == AnimationStatus::dismissed);
    }
}

bool PageRoute::canTransitionTo(const Route *next) const
{
    const auto *page = qobject_cast<const PageRoute *>(next);
    return page != nullptr && page->kind() != Kind::container;
}

void PageRoute::updateArriving()
{
    if (scope_) {
        const AnimationController *c = controller();
        scope_->setArriving(offstage() || (c != nullptr && c->isRunning()));
    }
}

double PageRoute::readingDirection() const
{
    return isMirrored(box_) ? -1 : 1;
}

void PageRoute::takeKeyboard()
{
    QQuickItem *host = layer();
    QQuickWindow *window = host != nullptr ? host->window() : nullptr;
    if (window == nullptr || page_ == nullptr) {
        return;
    }
    // A page opened from a row would otherwise leave the keys on that row,
    // under the page: Tab would walk the page below and Escape would never
    // reach this one. A page that put the focus on one of its own fields
    // keeps it there, and with no keys anywhere there is nothing to take.
    QQuickItem *focused = window->activeFocusItem();
    if (focused == nullptr || focused == window->contentItem() || host->isAncestorOf(focused)) {
        return;
    }
    keysTakenFrom_ = focused;
    page_->forceActiveFocus(Qt::OtherFocusReason);
}

void PageRoute::didPush()
{
    if (kind_ != Kind::first) {
        takeKeyboard();
    }
    AnimationController *c = controller();
    if (c == nullptr || c->muted()) {
        Route::didPush();
        updateArriving();
        return;
    }
    // The entry runs from the first frame on but its clock starts at the
    // second, once the new page has been built and laid out.
    c->setMuted(true);
    Route::didPush();
    updateArriving();
    runAfterNextFrame([route = QPointer<PageRoute>(this)] {
        if (route && route->controller() != nullptr) {
            Navigator *navigator = route->navigator();
            route->controller()->setMuted(navigator != nullptr && !navigator->tickerMode());
        }
    });
}

} // namespace tovrin
