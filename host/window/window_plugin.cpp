/*
 * Turns the "window" channel's method calls into actions on the bound window and sends the
 * window's events back. A call goes through handle(), which finds its handler in a table by name
 * and turns a thrown ArgumentError or PluginError into an error reply. The controller's events
 * travel the other way, as "onEvent" calls. The lifecycle channel is told when the application
 * becomes active or inactive and when its window is hidden; reportedHidden_ remembers the latter
 * until the window can be seen again.
 */
#include "host/window/window_plugin.h"

#include <QGuiApplication>
#include <QPointer>

namespace tovrin {

namespace {

// Does not own the plugin; it names the last one registered until that plugin's destructor clears
// it.
WindowPlugin *registered = nullptr;

// Only real number types count: QVariant could also convert text or booleans, but such arguments
// are to be refused.
bool isNumber(const QVariant &value)
{
    const int type = value.typeId();
    return type == QMetaType::LongLong || type == QMetaType::Int || type == QMetaType::Double;
}

} // namespace

std::optional<double> Arguments::optionalDouble(const QString &key) const
{
    const QVariant value = values.value(key);
    // A missing key yields an invalid QVariant and so gives none; only a value of the wrong type
    // throws.
    if (!value.isValid()) {
        return std::nullopt;
    }
    if (!isNumber(value)) {
        throw badArgument(key);
    }
    return value.toDouble();
}

std::optional<QString> Arguments::optionalString(const QString &key) const
{
    const QVariant value = values.value(key);
    if (!value.isValid()) {
        return std::nullopt;
    }
    if (value.typeId() != QMetaType::QString) {
        throw badArgument(key);
    }
    return value.toString();
}

// Reals lose their fraction towards zero: 2.9 gives 2 and -2.9 gives -2.
std::optional<qint64> Arguments::optionalInt(const QString &key) const
{
    const QVariant value = values.value(key);
    if (!value.isValid()) {
        return std::nullopt;
    }
    if (!isNumber(value)) {
        throw badArgument(key);
    }
    // A real is read as its integer part.
    return value.typeId() == QMetaType::Double ? static_cast<qint64>(value.toDouble()) : value.toLongLong();
}

bool Arguments::requiredBool(const QString &key) const
{
    const QVariant value = values.value(key);
    // A missing key fails this test too, since an invalid QVariant has no Bool type. Numbers such
    // as 1 are not taken for true.
    if (value.typeId() != QMetaType::Bool) {
        throw badArgument(key);
    }
    return value.toBool();
}

QString Arguments::requiredString(const QString &key) const
{
    const std::optional<QString> value = optionalString(key);
    if (!value) {
        throw badArgument(key);
    }
    return *value;
}

double Arguments::requiredDouble(const QString &key) const
{
    const std::optional<double> value = optionalDouble(key);
    if (!value) {
        throw badArgument(key);
    }
    return *value;
}

void WindowPlugin::registerWith(const PluginRegistrar &registrar, std::unique_ptr<SettleTimers> timers)
{
    auto *plugin = new WindowPlugin(registrar, std::move(timers));
    // The callbacks hold a guarded pointer and do nothing once the plugin is gone; the method
    // handler then answers that the method is not implemented.
    QPointer<WindowPlugin> weak = plugin;
    plugin->controller_.onEvent = [weak](const QString &name) {
        if (weak) {
            weak->sendEvent(name);
        }
    };
    plugin->controller_.onBecameVisible = [weak] {
        if (weak) {
            weak->reportBecameVisible();
        }
    };
    // The plugin is the connection's context object, so Qt removes the connection along with it
    // and the plain pointer is enough.
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, plugin,
        [plugin](Qt::ApplicationState state) { plugin->applicationActivityChanged(state == Qt::ApplicationActive); });
    registered = plugin;
    // Installed last, so the first call finds the event callbacks and the registered instance in
    // place.
    plugin->channel_.setMethodCallHandler([weak](const MethodCall &call, const MethodReply &reply) {
        if (weak) {
            weak->handle(call, reply);
        } else {
            reply.notImplemented();
        }
    });
}

WindowPlugin *WindowPlugin::instance()
{
    return registered;
}

// active_ starts from the application's present state, because the signal connected in
// registerWith reports only later changes.
WindowPlugin::WindowPlugin(const PluginRegistrar &registrar, std::unique_ptr<SettleTimers> timers)
    : QObject(registrar.owner())
    , channel_(registrar.messenger(), QStringLiteral("window"))
    , lifecycle_(registrar.messenger(), QString::fromLatin1(lifecycleChannel))
    , registrar_(registrar)
    , controller_(std::move(timers))
    , active_(QGuiApplication::applicationState() == Qt::ApplicationActive)
{
}

WindowPlugin::~WindowPlugin()
{
    channel_.setMethodCallHandler(nullptr);
    // A later registration may have replaced this plugin, and its pointer must then stay.
    if (registered == this) {
        registered = nullptr;
    }
}

void WindowPlugin::handleShouldTerminate() const
{
    sendEvent(QStringLiteral("should-terminate"));
}

void WindowPlugin::handleReopen() const
{
    sendEvent(QStringLiteral("activate"));
}

void WindowPlugin::sendEvent(const QString &name) const
{
    channel_.call(QStringLiteral("onEvent"), QVariantMap{{QStringLiteral("name"), name}});
}

// Deactivation with a hidden window sends "inactive" and then "hidden". A later show() sends
// "inactive" again, or "resumed" if the application has become active by then.
void WindowPlugin::applicationActivityChanged(bool active)
{
    active_ = active;
    // What the toolkit itself reports of the application's state.
    lifecycle_.send(
        active ? QStringLiteral("AppLifecycleState.resumed") : QStringLiteral("AppLifecycleState.inactive"));
    // After every other observer of the change: a hidden window is reported
    // as such, at each change while it stays hidden.
    QPointer<WindowPlugin> weak = this;
    QMetaObject::invokeMethod(
        this,
        [weak] {
            if (!weak) {
                return;
            }
            // Visibility is read when the queued call runs, not when the state changed, so a
            // window shown in between is not reported as hidden. Nothing is sent while no window
            // is bound.
            QWindow *window = weak->controller_.window();
            if (window != nullptr && !window->isVisible()) {
                weak->reportedHidden_ = true;
                weak->lifecycle_.send(QStringLiteral("AppLifecycleState.hidden"));
            }
        },
        Qt::QueuedConnection);
}

void WindowPlugin::reportBecameVisible()
{
    // Restoring a minimised window leads here as well; unless "hidden" was sent before, there is
    // nothing to take back.
    if (!reportedHidden_) {
        return;
    }
    reportedHidden_ = false;
    lifecycle_.send(
        active_ ? QStringLiteral("AppLifecycleState.resumed") : QStringLiteral("AppLifecycleState.inactive"));
}

void WindowPlugin::handle(const MethodCall &call, const MethodReply &reply)
{
    // Anything but a map is read as an empty one: methods without arguments still work, and the
    // others report their first missing key as "bad_args".
    const Arguments arguments(
        call.arguments.typeId() == QMetaType::QVariantMap ? call.arguments.toMap() : QVariantMap());
    // Built at the first call and then kept. The handlers hold pointers into this plugin, so the
    // table must not outlive it.
    if (!handlers_) {
        handlers_ = makeHandlers();
    }
    const auto found = handlers_->constFind(call.method);
    if (found == handlers_->cend()) {
        reply.notImplemented();
        return;
    }
    // The handler runs before success() is entered, so when it throws, the reply has not been used
    // and can still carry the error.
    try {
        reply.success(found.value()(arguments));
    } catch (const ArgumentError &error) {
        reply.error(QStringLiteral("bad_args"), call.method + QStringLiteral(": ") + error.name());
    } catch (const PluginError &error) {
        reply.error(error.code(), error.message());
    }
}

QHash<QString, WindowPlugin::Handler> WindowPlugin::makeHandlers()
{
    WindowController *const c = &controller_;
    // Looks the window up at each call, so the table can be built before a window is bound and
    // follows a later change of binding.
    const auto window = [c]() -> QWindow & { return c->boundWindow(); };
    const auto key = [](const char *name) { return QString::fromLatin1(name); };
    QHash<QString, Handler> table;
    table.insert(key("show"), [c, key](const Arguments &args) {
        c->show(args.requiredBool(key("inactive")));
        return QVariant();
    });
    table.insert(key("hide"), [c](const Arguments &) {
        c->hide();
        return QVariant();
    });
    table.insert(key("isVisible"), [window](const Arguments &) { return QVariant(window().isVisible()); });
    table.insert(key("focus"), [c](const Arguments &) {
        c->focus();
        return QVariant();
    });
    table.insert(key("close"), [c](const Arguments &) {
        c->close();
        return QVariant();
    });
    table.insert(key("setPreventClose"), [c, window, key](const Arguments &args) {
        // The argument is read before the window is asked for, so a malformed call gives
        // "bad_args" even when no window is bound. The bare window() call below serves only to
        // throw "not_initialized".
        const bool value = args.requiredBool(key("value"));
        (void)window();
        c->preventClose = value;
        return QVariant();
    });
    const auto hasState = [window](Qt::WindowState state) {
        return [window, state](const Arguments &) { return QVariant(window().windowStates().testFlag(state)); };
    };
    // Makes a handler that changes one state flag and keeps the others. If the flag already has
    // the wanted value, the window is not touched.
    const auto setState = [window](Qt::WindowState state, bool on) {
        return [window, state, on](const Arguments &) {
            QWindow &target = window();
            Qt::WindowStates states = target.windowStates();
            if (states.testFlag(state) != on) {
                states.setFlag(state, on);
                // No event is sent from here; it follows from the window's own state signal, which
                // the controller watches.
                target.setWindowStates(states);
            }
            return QVariant();
        };
    };
    table.insert(key("isMaximized"), hasState(Qt::WindowMaximized));
    table.insert(key("maximize"), setState(Qt::WindowMaximized, true));
    table.insert(key("unmaximize"), setState(Qt::WindowMaximized, false));
    table.insert(key("isMinimized"), hasState(Qt::WindowMinimized));
    table.insert(key("minimize"), setState(Qt::WindowMinimized, true));
    // Clears only the minimised flag, so the states requested for a window that was also maximised
    // still include maximised.
    table.insert(key("restore"), setState(Qt::WindowMinimized, false));
    table.insert(key("isFullScreen"), hasState(Qt::WindowFullScreen));
    table.insert(key("setFullScreen"), [setState, key](const Arguments &args) {
        // setState returns a handler, which is built and run at once because the wanted value is
        // known only from the arguments.
        return setState(Qt::WindowFullScreen, args.requiredBool(key("value")))(args);
    });
    table.insert(key("getBounds"), [c](const Arguments &) { return QVariant(c->getBounds()); });
    table.insert(key("setBounds"), [c, key](const Arguments &args) {
        // All four values are read before any is applied, so a wrong type in the last one leaves
        // the window unchanged. An x without a y, or a width without a height, is accepted but has
        // no effect.
        const std::optional<double> x = args.optionalDouble(key("x"));
        const std::optional<double> y = args.optionalDouble(key("y"));
        const std::optional<double> width = args.optionalDouble(key("width"));
        const std::optional<double> height = args.optionalDouble(key("height"));
        c->setBounds(x, y, width, height);
        return QVariant();
    });
    table.insert(key("isPositionSupported"), [window](const Arguments &) {
        (void)window();
        return QVariant(true);
    });
    table.insert(key("setMinimumSize"), [window, key](const Arguments &args) {
        const double width = args.requiredDouble(key("width"));
        const double height = args.requiredDouble(key("height"));
        window().setMinimumSize(QSize(qRound(width), qRound(height)));
        return QVariant();
    });
    table.insert(key("isAlwaysOnTop"),
        [window](const Arguments &) { return QVariant(window().flags().testFlag(Qt::WindowStaysOnTopHint)); });
    table.insert(key("setAlwaysOnTop"), [window, key](const Arguments &args) {
        const bool value = args.requiredBool(key("value"));
        window().setFlag(Qt::WindowStaysOnTopHint, value);
        return QVariant();
    });
    table.insert(key("setTitleBarStyle"), [c, key](const Arguments &args) {
        const QString style = args.requiredString(key("style"));
        const bool buttons = args.requiredBool(key("windowButtonVisibility"));
        c->setTitleBarStyle(style, buttons);
        return QVariant();
    });
    // A hidden window has no taskbar entry here and a visible one has; Qt
    // has no portable switch, so the wish is only recorded.
    table.insert(key("setSkipTaskbar"), [this, window, key](const Arguments &args) {
        const bool value = args.requiredBool(key("value"));
        (void)window();
        skipTaskbar_ = value;
        return QVariant();
    });
    table.insert(key("setRoundedCorners"), [window, key](const Arguments &args) {
        (void)args.requiredBool(key("value"));
        (void)window();
        return QVariant();
    });
    // An unknown effect name is an argument error, whereas a known effect that cannot be shown is
    // left to the callers to judge.
    const auto readEffect = [key](const Arguments &args) {
        const std::optional<WindowEffect> effect = windowEffectFromText(args.requiredString(key("effect")));
        if (!effect) {
            throw badArgument(key("effect"));
        }
        return *effect;
    };
    table.insert(key("isEffectSupported"), [readEffect, window](const Arguments &args) {
        const WindowEffect effect = readEffect(args);
        (void)window();
        // Must agree with the test in "setEffect", which refuses the same effect with
        // "unsupported".
        return QVariant(effect != WindowEffect::mica);
    });
    table.insert(key("setEffect"), [c, readEffect, key](const Arguments &args) {
        const WindowEffect effect = readEffect(args);
        if (effect == WindowEffect::mica) {
            throw PluginError(QStringLiteral("unsupported"),
                QStringLiteral("effect ") + windowEffectText(effect) + QStringLiteral(" is not supported"));
        }
        // Without a tint in the call this stays none, and the controller then drops the tint set
        // before, since it stores all three values anew.
        std::optional<QColor> tint;
        if (const std::optional<qint64> argb = args.optionalInt(key("tint"))) {
            // Keeping the low 32 bits accepts both signed and unsigned forms of a colour:
            // 2164195328 and -2130771968 are both 0x80FF0000, a half-transparent red.
            tint = QColor::fromRgba(static_cast<QRgb>(static_cast<quint32>(*argb)));
        }
        const std::optional<WindowAppearance> appearance
            = appearanceFromBrightness(args.optionalString(key("brightness")));
        c->setEffect(effect, tint, appearance);
        return QVariant();
    });
    table.insert(key("startDragging"), [c](const Arguments &) {
        c->startDragging();
        return QVariant();
    });
    table.insert(key("ensureInitialized"), [this](const Arguments &) {
        // The view is fetched at each call, not at registration, so a call that came too early can
        // be repeated. Repeating it for the bound view changes nothing.
        QQuickWindow *view = registrar_.view();
        if (view == nullptr) {
            throw PluginError(
                QStringLiteral("not_initialized"), QStringLiteral("no window holds the application's view"));
        }
        controller_.ensureInitialized(view);
        return QVariant();
    });
    return table;
}

} // namespace tovrin
