/*
 * Drives the native window over a method channel and works out where to centre it. Outgoing
 * operations go through two private coroutines: call ignores the answer, while invoke demands a
 * non-null one for the queries. In the other direction the host's "onEvent" call is decoded by
 * handleMethodCall, turned from its wire name into a WindowEvent and handed by deliver to the
 * registered listeners. Display data comes through DisplayGeometry, so the centring works on
 * supplied rectangles as well as on real screens. One process-wide pointer, which owns nothing,
 * names the installed window.
 */
#include "plugins/window/desktop_window.h"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>
#include <QVariantMap>

#include <array>
#include <utility>

namespace tovrin {

namespace {

// Both directions of the name mapping read this table. A new event needs a row here, a larger
// array size and a case in dispatch; without its row the host's text decodes to none and no
// listener hears the event.
constexpr std::array<std::pair<WindowEvent, const char *>, 14> kWireNames{{
    {WindowEvent::close, "close"},
    {WindowEvent::focus, "focus"},
    {WindowEvent::blur, "blur"},
    {WindowEvent::show, "show"},
    {WindowEvent::hide, "hide"},
    {WindowEvent::maximize, "maximize"},
    {WindowEvent::unmaximize, "unmaximize"},
    {WindowEvent::minimize, "minimize"},
    {WindowEvent::restore, "restore"},
    {WindowEvent::geometryChanged, "geometry-changed"},
    {WindowEvent::enterFullScreen, "enter-full-screen"},
    {WindowEvent::leaveFullScreen, "leave-full-screen"},
    {WindowEvent::shouldTerminate, "should-terminate"},
    {WindowEvent::activate, "activate"},
}};

// The switch has no default branch, so a value without a case here is dropped silently.
void dispatch(WindowListener &listener, WindowEvent event)
{
    switch (event) {
    case WindowEvent::close:
        listener.onWindowClose();
        break;
    case WindowEvent::focus:
        listener.onWindowFocus();
        break;
    case WindowEvent::blur:
        listener.onWindowBlur();
        break;
    case WindowEvent::show:
        listener.onWindowShow();
        break;
    case WindowEvent::hide:
        listener.onWindowHide();
        break;
    case WindowEvent::maximize:
        listener.onWindowMaximize();
        break;
    case WindowEvent::unmaximize:
        listener.onWindowUnmaximize();
        break;
    case WindowEvent::minimize:
        listener.onWindowMinimize();
        break;
    case WindowEvent::restore:
        listener.onWindowRestore();
        break;
    case WindowEvent::geometryChanged:
        listener.onWindowGeometryChanged();
        break;
    case WindowEvent::enterFullScreen:
        listener.onWindowEnterFullScreen();
        break;
    case WindowEvent::leaveFullScreen:
        listener.onWindowLeaveFullScreen();
        break;
    case WindowEvent::shouldTerminate:
        listener.onWindowShouldTerminate();
        break;
    case WindowEvent::activate:
        listener.onWindowActivate();
        break;
    }
}

class ScreenGeometry : public DisplayGeometry {
public:
    [[nodiscard]] std::optional<Display> primary() const override
    {
        // Qt gives null while the application has no screen, and that becomes an empty result
        // instead of a dereference.
        const QScreen *const screen = QGuiApplication::primaryScreen();
        if (screen == nullptr) {
            return std::nullopt;
        }
        return display(*screen);
    }
    [[nodiscard]] QList<Display> displays() const override
    {
        QList<Display> out;
        for (const QScreen *screen : QGuiApplication::screens()) {
            out.append(display(*screen));
        }
        return out;
    }
    [[nodiscard]] QPointF cursor() const override { return QCursor::pos(); }

private:
    static Display display(const QScreen &screen)
    {
        return Display{QRectF(screen.geometry()), QRectF(screen.availableGeometry())};
    }
};

// Returning a reference to the pointer lets one function serve for reading and replacing it. The
// static starts as null, and nothing here deletes what it points to.
DesktopWindow *&installed()
{
    static DesktopWindow *instance = nullptr;
    return instance;
}

} // namespace

QString wireName(WindowEvent event)
{
    for (const auto &[value, name] : kWireNames) {
        if (value == event) {
            return QString::fromLatin1(name);
        }
    }
    // Reached only by a value that has no row in the table.
    return {};
}

std::optional<WindowEvent> windowEventFromWire(const QString &name)
{
    for (const auto &[value, wire] : kWireNames) {
        // The match is exact and case-sensitive: "geometry-changed" is found, "geometryChanged" is
        // not.
        if (name == QLatin1String(wire)) {
            return value;
        }
    }
    return std::nullopt;
}

std::shared_ptr<DisplayGeometry> screenGeometry()
{
    return std::make_shared<ScreenGeometry>();
}

// Half of the space left over on each axis is added to the usable origin. For a usable area of
// 1440 x 875 at (0, 25) and a window of 440 x 600 that is (1440 - 440) / 2 = 500 and 25 + (875 -
// 600) / 2 = 162.5. A window larger than the area gets a negative offset, so it overhangs equally
// on both sides.
QPointF calcWindowPosition(QSizeF size, const DisplayGeometry &geometry)
{
    const QPointF cursor = geometry.cursor();
    std::optional<Display> target;
    for (const Display &display : geometry.displays()) {
        // The display's rectangle from its usable origin with its full size,
        // as the platform reports the two.
        if (display.visible && QRectF(display.visible->topLeft(), display.frame.size()).contains(cursor)) {
            target = display;
            break;
        }
    }
    // The loop passes over displays that report no usable area, so the cursor may be on a display
    // and still match none; the primary one then stands in.
    if (!target) {
        target = geometry.primary();
    }
    QSizeF area;
    QPointF origin;
    if (target) {
        // A primary display without a usable area is measured by its full frame, with the origin
        // taken as (0, 0).
        area = target->visible ? target->visible->size() : target->frame.size();
        origin = target->visible ? target->visible->topLeft() : QPointF();
    }
    return origin + QPointF((area.width() - size.width()) / 2, (area.height() - size.height()) / 2);
}

DesktopWindow::DesktopWindow(BinaryMessenger &messenger, std::shared_ptr<DisplayGeometry> geometry)
    : channel_(messenger, QString::fromLatin1(channelName))
    , geometry_(std::move(geometry))
{
    // The handler captures this, so the object must stay at one address, which the deleted copy
    // operations ensure, and the destructor has to take the handler back.
    channel_.setMethodCallHandler(
        [this](const MethodCall &call, const MethodReply &reply) { handleMethodCall(call, reply); });
}

// The handler goes first, so no host call can enter an object whose members are being destroyed.
// The process-wide pointer is cleared only if it names this window; another window installed since
// then stays in place.
DesktopWindow::~DesktopWindow()
{
    channel_.setMethodCallHandler(nullptr);
    if (installed() == this) {
        installed() = nullptr;
    }
}

// The null check keeps a missing answer apart from a real one: toBool would turn null into false
// and toMap into an empty map, and a caller would take either for the window's state.
QCoro::Task<QVariant> DesktopWindow::invoke(QString method) const
{
    const QVariant none;
    const QVariant answer = co_await channel_.invokeMethod(method, none);
    if (answer.isNull()) {
        throw PlatformException(QStringLiteral("bad_result"), method + QStringLiteral(" answered null"));
    }
    co_return answer;
}

// Method and arguments are taken by value because the coroutine may still need them after the
// caller's temporaries are gone. A QCoro::Task starts running at once, so the request is under way
// before anyone awaits the task. The answer is dropped, null included, but an exception from the
// channel still reaches whoever awaits.
QCoro::Task<void> DesktopWindow::call(QString method, QVariant arguments) const
{
    co_await channel_.invokeMethod(method, arguments);
}

QCoro::Task<void> DesktopWindow::ensureInitialized() const
{
    return call(QStringLiteral("ensureInitialized"));
}

QCoro::Task<void> DesktopWindow::show() const
{
    return call(QStringLiteral("show"), QVariantMap{{QStringLiteral("inactive"), false}});
}

QCoro::Task<void> DesktopWindow::hide() const
{
    return call(QStringLiteral("hide"));
}

QCoro::Task<void> DesktopWindow::focus() const
{
    return call(QStringLiteral("focus"));
}

QCoro::Task<void> DesktopWindow::close() const
{
    return call(QStringLiteral("close"));
}

QCoro::Task<bool> DesktopWindow::isVisible() const
{
    co_return (co_await invoke(QStringLiteral("isVisible"))).toBool();
}

QCoro::Task<bool> DesktopWindow::isMaximized() const
{
    co_return (co_await invoke(QStringLiteral("isMaximized"))).toBool();
}

QCoro::Task<bool> DesktopWindow::isMinimized() const
{
    co_return (co_await invoke(QStringLiteral("isMinimized"))).toBool();
}

QCoro::Task<bool> DesktopWindow::isFullScreen() const
{
    co_return (co_await invoke(QStringLiteral("isFullScreen"))).toBool();
}

QCoro::Task<bool> DesktopWindow::isAlwaysOnTop() const
{
    co_return (co_await invoke(QStringLiteral("isAlwaysOnTop"))).toBool();
}

QCoro::Task<void> DesktopWindow::maximize() const
{
    return call(QStringLiteral("maximize"));
}

QCoro::Task<void> DesktopWindow::unmaximize() const
{
    return call(QStringLiteral("unmaximize"));
}

QCoro::Task<void> DesktopWindow::setFullScreen(bool value) const
{
    return call(QStringLiteral("setFullScreen"), QVariantMap{{QStringLiteral("value"), value}});
}

QCoro::Task<QRectF> DesktopWindow::getBounds() const
{
    const QVariantMap bounds = (co_await invoke(QStringLiteral("getBounds"))).toMap();
    // A key missing from the map reads as 0, so an empty map yields an empty rectangle at the
    // origin and no error.
    const double x = bounds.value(QStringLiteral("x")).toDouble();
    const double y = bounds.value(QStringLiteral("y")).toDouble();
    const double width = bounds.value(QStringLiteral("width")).toDouble();
    const double height = bounds.value(QStringLiteral("height")).toDouble();
    // Left, top, right and bottom, so that a width that is not a number
    // stays one.
    QRectF rect;
    rect.setCoords(x, y, x + width, y + height);
    co_return rect;
}

QCoro::Task<QSizeF> DesktopWindow::getSize() const
{
    const QRectF bounds = co_await getBounds();
    co_return bounds.size();
}

// An absent part leaves its keys out of the map altogether, so the host can tell "not given" from
// 0. With neither part given, an empty map is still sent.
QCoro::Task<void> DesktopWindow::setBounds(std::optional<QPointF> position, std::optional<QSizeF> size) const
{
    QVariantMap arguments;
    if (position) {
        arguments.insert(QStringLiteral("x"), position->x());
        arguments.insert(QStringLiteral("y"), position->y());
    }
    if (size) {
        arguments.insert(QStringLiteral("width"), size->width());
        arguments.insert(QStringLiteral("height"), size->height());
    }
    return call(QStringLiteral("setBounds"), arguments);
}

QCoro::Task<void> DesktopWindow::setMinimumSize(QSizeF size) const
{
    return call(QStringLiteral("setMinimumSize"),
        QVariantMap{{QStringLiteral("width"), size.width()}, {QStringLiteral("height"), size.height()}});
}

QCoro::Task<void> DesktopWindow::setTitleBarStyle(TitleBarStyle style) const
{
    return call(QStringLiteral("setTitleBarStyle"),
        QVariantMap{
            {QStringLiteral("style"),
                style == TitleBarStyle::hidden ? QStringLiteral("hidden") : QStringLiteral("normal")},
            {QStringLiteral("windowButtonVisibility"), true},
        });
}

QCoro::Task<void> DesktopWindow::setPreventClose(bool value) const
{
    return call(QStringLiteral("setPreventClose"), QVariantMap{{QStringLiteral("value"), value}});
}

QCoro::Task<void> DesktopWindow::setSkipTaskbar(bool value) const
{
    return call(QStringLiteral("setSkipTaskbar"), QVariantMap{{QStringLiteral("value"), value}});
}

QCoro::Task<void> DesktopWindow::setEffect(Brightness brightness) const
{
    return call(QStringLiteral("setEffect"),
        QVariantMap{
            {QStringLiteral("effect"), QStringLiteral("none")},
            {QStringLiteral("tint"), QVariant()},
            {QStringLiteral("brightness"),
                brightness == Brightness::dark ? QStringLiteral("dark") : QStringLiteral("light")},
        });
}

QCoro::Task<void> DesktopWindow::startDragging() const
{
    return call(QStringLiteral("startDragging"));
}

// The size has to be read first, since the centred position depends on it. Only the position is
// sent back, which leaves the size out of the request. A caller that wants a new size must await
// setBounds before this.
QCoro::Task<void> DesktopWindow::setAlignment() const
{
    const QSizeF size = co_await getSize();
    const QPointF position = calcWindowPosition(size, *geometry_);
    co_await setBounds(position, std::nullopt);
}

// Only the raw pointer is kept, so a listener must remove itself, or be removed, before it is
// destroyed.
void DesktopWindow::addListener(WindowListener *listener)
{
    listeners_.append(listener);
}

void DesktopWindow::removeListener(WindowListener *listener)
{
    listeners_.removeOne(listener);
}

// The arguments must be a map whose "name" is a string. Anything else, or a name not in the table,
// reaches no listener but is still answered with success, so an event unknown here is no error for
// the host. The success reply goes out after the listeners have returned.
void DesktopWindow::handleMethodCall(const MethodCall &call, const MethodReply &reply)
{
    if (call.method != QStringLiteral("onEvent")) {
        // Not-implemented travels without a text; the host only ever sends events.
        reply.notImplemented();
        return;
    }
    const QVariant name = call.arguments.typeId() == QMetaType::QVariantMap
        ? call.arguments.toMap().value(QStringLiteral("name"))
        : QVariant();
    if (name.typeId() == QMetaType::QString) {
        if (const std::optional<WindowEvent> event = windowEventFromWire(name.toString())) {
            deliver(*event);
        }
    }
    reply.success();
}

// Walking a copy lets a listener add or remove entries while it is being called without disturbing
// the loop. The membership test guards against stale pointers: if A, called first, removes and
// deletes B, the copy still holds B's address, but the live list no longer does, so B is not
// touched.
void DesktopWindow::deliver(WindowEvent event)
{
    // Listeners added meanwhile wait for the next event; removed ones are skipped.
    const QList<WindowListener *> snapshot = listeners_;
    for (WindowListener *listener : snapshot) {
        if (listeners_.contains(listener)) {
            dispatch(*listener, event);
        }
    }
}

DesktopWindow *desktopWindow()
{
    return installed();
}

// Ownership stays with the caller. Passing null uninstalls, and the window's destructor does the
// same for itself.
void installDesktopWindow(DesktopWindow *window)
{
    installed() = window;
}

} // namespace tovrin
