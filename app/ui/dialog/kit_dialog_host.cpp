/*
 * Connects the dialog layer to the QML scene: dialog content becomes a builder of a QML view, the
 * view is shown as an alert on a navigator, and the result travels back. Both KitDialogHost and
 * the QML singleton FloatingDialogs go through buildAlertContent, which attaches an AlertCloser to
 * content that declares a done signal. That closer finds the alert's route when the signal fires
 * and completes it, which wakes the waiting coroutine or runs the script callback. Notifications
 * take another path: they go to the nearest StatusMessageScope with a live sink and are dropped
 * when there is none.
 */
#include "ui/dialog/kit_dialog_host.h"

#include "common/dialogs/status_message_sink.h"
#include "ui/input/input_dialog.h"
#include "ui/navigator/item_engine.h"
#include "ui/navigator/navigator.h"
#include "ui/navigator/page_route.h"
#include "ui/scope/scope_tracker.h"

#include <QGuiApplication>
#include <QMetaMethod>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>

#include <type_traits>
#include <utility>
#include <variant>

namespace tovrin {

namespace {

const QUrl messageDialogSource(QStringLiteral("qrc:/qt/qml/Tovrin/Ui/MessageDialog.qml"));
const QUrl inputDialogSource(QStringLiteral("qrc:/qt/qml/Tovrin/Ui/InputDialogRoute.qml"));

// A scope whose sink is unset or already destroyed fails this test, so a lookup passes over it and
// goes on to an outer scope.
bool hasSink(const QQuickItem *item)
{
    const auto *scope = qobject_cast<const StatusMessageScope *>(item);
    return scope != nullptr && scope->sink() != nullptr;
}

/// Pops the alert that holds the content when the content says it is done.
class AlertCloser : public QObject {
    Q_OBJECT

public:
    // The content is also the QObject parent, so the closer is destroyed with it and needs no
    // other owner.
    explicit AlertCloser(QQuickItem *content)
        : QObject(content)
        , content_(content)
    {
    }

public slots:
    void done(const QVariant &result)
    {
        // The route is looked up when the signal arrives, not when the closer is made, so the
        // content may be built before it belongs to a route.
        Route *route = Navigator::routeOf(content_);
        Navigator *navigator = route != nullptr ? route->navigator() : nullptr;
        // A done signal from content outside a navigator, or from a route its navigator no longer
        // counts as present, is ignored.
        if (navigator == nullptr || !navigator->isPresent(route)) {
            return;
        }
        if (route->isCurrent()) {
            navigator->pop(result);
        } else {
            // Something opened above the alert: the alert goes all the same,
            // with the value it was closed with.
            route->didComplete(result);
            // removeRoute takes no result, so the value has to be handed over by didComplete
            // before this call.
            navigator->removeRoute(route);
        }
    }

private:
    // Not owned; it is the parent of this object.
    QQuickItem *content_;
};

// The keys have to match the property names of the message view, since they are set by name when
// the view is created. The order of the actions is kept.
QVariantMap messageProperties(const CommonDialogContent &content)
{
    QVariantList actions;
    for (const DialogAction &action : content.actions) {
        actions.append(QVariantMap{{QStringLiteral("label"), action.label}, {QStringLiteral("result"), action.result}});
    }
    return {
        {QStringLiteral("title"), content.title},
        {QStringLiteral("message"), content.message},
        {QStringLiteral("emphasis"), content.emphasis},
        {QStringLiteral("trailing"), content.trailing},
        {QStringLiteral("actionList"), actions},
        {QStringLiteral("form"), content.isForm},
        {QStringLiteral("destructive"), content.destructive},
    };
}

// Prefers the window of the root navigator; the focus window is asked only when no root navigator
// exists. Null is possible either way, for instance when no window has focus or the focused one is
// not a QQuickWindow.
QQuickWindow *rootWindow()
{
    if (Navigator *root = rootNavigatorKey.currentState()) {
        return root->window();
    }
    return qobject_cast<QQuickWindow *>(QGuiApplication::focusWindow());
}

} // namespace

StatusMessageScope::StatusMessageScope(QQuickItem *parent)
    : QQuickItem(parent)
{
}

void StatusMessageScope::setSinkObject(QObject *sink)
{
    if (sink == sinkObject_) {
        return;
    }
    // An object of the wrong type is replaced by null rather than refused, so a previous sink does
    // not stay in place after a bad assignment.
    if (sink != nullptr && dynamic_cast<StatusMessageSink *>(sink) == nullptr) {
        qWarning("StatusMessageScope: %s is no status message sink", sink->metaObject()->className());
        sink = nullptr;
    }
    sinkObject_ = sink;
    emit sinkChanged();
}

// The object is held in a QPointer, so this turns null once the sink is destroyed, without a
// sinkChanged signal. Callers should ask again each time instead of keeping the pointer.
StatusMessageSink *StatusMessageScope::sink() const
{
    return sinkObject_ ? dynamic_cast<StatusMessageSink *>(sinkObject_.data()) : nullptr;
}

StatusMessageSink *StatusMessageScope::of(const QQuickItem *item)
{
    const QQuickItem *found = hasSink(item) ? item : ScopeTracker::nearest(item, hasSink);
    // The static_cast relies on hasSink, which accepts nothing but a StatusMessageScope.
    return found != nullptr ? static_cast<const StatusMessageScope *>(found)->sink() : nullptr;
}

QQuickItem *buildAlertContent(QQmlComponent *component, const QVariantMap &properties, QQuickItem *parent)
{
    QQuickItem *item = createItem(component, properties, parent);
    if (item == nullptr) {
        return nullptr;
    }
    // The signal is declared by the content's own type, so it is searched for by signature at run
    // time. Content without it is still shown, but gets no closer.
    const int done = item->metaObject()->indexOfSignal("done(QVariant)");
    if (done >= 0) {
        auto *closer = new AlertCloser(item);
        QMetaObject::connect(item, done, closer, closer->metaObject()->indexOfSlot("done(QVariant)"));
    }
    // Completion comes after the connection, so a done signal is already connected when the
    // content's completion handlers run.
    component->completeCreate();
    return item;
}

QQuickItem *buildAlertContent(const QUrl &source, const QVariantMap &properties, QQuickItem *parent)
{
    QQmlEngine *engine = engineOf(parent);
    if (engine == nullptr) {
        qWarning("showFloatingDialog: the context has no QML engine");
        return nullptr;
    }
    // Until the view exists, the component belongs to the parent item. On failure it is deleted
    // here; on success it is handed to the view, so it lives as long as what was made from it.
    auto *component = new QQmlComponent(engine, source, parent);
    QQuickItem *item = buildAlertContent(component, properties, parent);
    if (item == nullptr) {
        delete component;
        return nullptr;
    }
    component->setParent(item);
    return item;
}

// Called by the QML engine as the singleton's factory; the engine owns the returned object.
FloatingDialogs *FloatingDialogs::create(QQmlEngine *, QJSEngine *)
{
    return new FloatingDialogs();
}

// The context may itself be a navigator, which is why it is tested before the lookup.
bool FloatingDialogs::canShow(QQuickItem *context)
{
    return qobject_cast<Navigator *>(context) != nullptr || Navigator::of(context) != nullptr;
}

void FloatingDialogs::show(
    QQuickItem *context, QQmlComponent *dialog, const QVariantMap &properties, bool dismissible, const QJSValue &done)
{
    if (context == nullptr || dialog == nullptr) {
        qWarning("FloatingDialogs.show: a context and a dialog are needed");
        return;
    }
    // The builder may run after the caller's component is gone, so it holds a guarded pointer and
    // yields null in that case. The properties are captured by copy.
    QPointer<QQmlComponent> component = dialog;
    const RouteResult result = showFloatingDialog(
        context,
        [component, properties](QQuickItem *parent) -> QQuickItem * {
            return component ? buildAlertContent(component, properties, parent) : nullptr;
        },
        dismissible);
    // The callback runs when the alert closes, possibly long after this call, so the engine is
    // guarded and checked again there. Without a callable done the alert is still shown and its
    // result is not reported.
    QPointer<QQmlEngine> engine = engineOf(context);
    if (done.isCallable() && engine) {
        result.whenComplete([done, engine](const QVariant &value) mutable {
            if (engine) {
                done.call({value.isNull() ? QJSValue(QJSValue::UndefinedValue) : engine->toScriptValue(value)});
            }
        });
    }
}

DialogContext KitDialogHost::rootNavigatorContext() const
{
    return rootNavigatorKey.currentContext();
}

// Null when there is no window or when nothing in it has active focus.
DialogContext KitDialogHost::primaryFocus() const
{
    QQuickWindow *window = rootWindow();
    return window != nullptr ? window->activeFocusItem() : nullptr;
}

std::optional<DialogRoute> KitDialogHost::routeOf(DialogContext element) const
{
    Route *route = Navigator::routeOf(qobject_cast<QQuickItem *>(element));
    if (route == nullptr) {
        return std::nullopt;
    }
    return DialogRoute{route->hostsAlerts(), route->navigator()};
}

// Turns each kind of content into a function that makes its view under a given parent. The engine
// is checked here, so a caller sees an empty builder and can give up before any route is pushed.
// The content is moved into the builder, which therefore does not depend on the caller's data.
AlertRoute::ContentBuilder KitDialogHost::builderOf(DialogContent content, QQuickItem *context)
{
    if (engineOf(context) == nullptr) {
        return {};
    }
    return std::visit(
        [](auto &&kind) -> AlertRoute::ContentBuilder {
            using Kind = std::decay_t<decltype(kind)>;
            if constexpr (std::is_same_v<Kind, CommonDialogContent>) {
                return [properties = messageProperties(kind)](
                           QQuickItem *parent) { return buildAlertContent(messageDialogSource, properties, parent); };
            } else if constexpr (std::is_same_v<Kind, InputDialogContent>) {
                return [input = std::move(kind)](QQuickItem *parent) -> QQuickItem * {
                    // Each run of the builder makes its own InputDialog. It becomes a child of the
                    // view, so both go together; when the view fails, setParent receives null and
                    // the dialog is deleted here.
                    auto *dialog = new InputDialog(input);
                    QQuickItem *item = buildAlertContent(
                        inputDialogSource, {{QStringLiteral("dialog"), QVariant::fromValue(dialog)}}, parent);
                    dialog->setParent(item);
                    if (item == nullptr) {
                        delete dialog;
                    }
                    return item;
                };
            } else {
                return [component = std::move(kind)](QQuickItem *parent) {
                    return buildAlertContent(component.source, component.properties, parent);
                };
            }
        },
        std::move(content));
}

// A QCoro task starts at once, so the alert is requested before the caller awaits anything. The
// context is used only before the wait, which lets it disappear while the alert is open. Bad
// context and a close without a value both end in an empty optional.
QCoro::Task<std::optional<QVariant>> KitDialogHost::showFloatingDialog(
    DialogContent content, DialogContext context, bool dismissible)
{
    auto *item = qobject_cast<QQuickItem *>(context);
    AlertRoute::ContentBuilder builder = builderOf(std::move(content), item);
    if (!builder) {
        qWarning("showFloatingDialog: the context is no item of a QML scene");
        co_return std::nullopt;
    }
    // The qualification is needed because the member of the same name hides the free function.
    const RouteResult popped = tovrin::showFloatingDialog(item, std::move(builder), dismissible);
    const QVariant result = co_await popped.wait();
    if (result.isNull()) {
        co_return std::nullopt;
    }
    co_return result;
}

void KitDialogHost::showNotifier(
    DialogContext context, const QString &text, MessageLevel level, const std::optional<NotifierAction> &action)
{
    StatusMessageSink *sink = StatusMessageScope::of(qobject_cast<QQuickItem *>(context));
    if (sink == nullptr) {
        return;
    }
    // The action is a pair whose two halves fill the state in order; without an action the sink
    // receives an empty optional.
    std::optional<MessageActionState> state;
    if (action) {
        state = MessageActionState{action->first, action->second};
    }
    sink->message(text, std::move(state), level);
}

// The sink is looked up anew and gets only the text and level, as no handle is kept from
// showNotifier. A context under a different scope would reach a different sink.
void KitDialogHost::withdrawNotifier(DialogContext context, const QString &text, MessageLevel level)
{
    if (StatusMessageSink *sink = StatusMessageScope::of(qobject_cast<QQuickItem *>(context))) {
        sink->withdraw(text, level);
    }
}

} // namespace tovrin

#include "kit_dialog_host.moc"
