/*
 * Applies commands to one bound window and reports what happens to it as named events. Commands
 * reach the window through boundWindow(), which throws while none is bound. Events come from the
 * window's signals, from an event filter for closing, and from show and hide, which compare
 * visibility before and after. Position and size changes are merged by a restarted delay into one
 * "geometry-changed", while state events come from comparing the reported states with the
 * remembered ones.
 */
#include "host/window/window_controller.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>

#include <algorithm>

namespace tovrin {

namespace {

// The shared timer is itself the handle: releasing the last reference destroys it, and a destroyed
// timer cannot fire.
class PreciseSettleTimers final : public SettleTimers {
public:
    std::shared_ptr<void> start(std::chrono::milliseconds delay, std::function<void()> fire) override
    {
        // Coarse timers fire early; the event must not come before the delay.
        auto timer = std::make_shared<QTimer>();
        timer->setSingleShot(true);
        timer->setTimerType(Qt::PreciseTimer);
        QObject::connect(timer.get(), &QTimer::timeout, timer.get(), std::move(fire));
        timer->start(delay);
        return timer;
    }
};

} // namespace

WindowController::WindowController(std::unique_ptr<SettleTimers> timers)
    : timers_(timers ? std::move(timers) : std::make_unique<PreciseSettleTimers>())
{
}

WindowController::~WindowController()
{
    if (window_) {
        window_->removeEventFilter(this);
    }
}

QWindow &WindowController::boundWindow() const
{
    // The pointer is also null once the bound window has been destroyed, so that case throws the
    // same error as a window never bound.
    if (!window_) {
        throw PluginError(QStringLiteral("not_initialized"), QStringLiteral("ensureInitialized has not run"));
    }
    return *window_;
}

void WindowController::ensureInitialized(QWindow *window)
{
    // Returning for the window already bound prevents second connections, which would raise its
    // events twice.
    if (window == nullptr || window == window_) {
        return;
    }
    window_ = window;
    window->installEventFilter(this);
    // Connections to a window bound earlier stay in place, so each handler checks that its window
    // is still the current one.
    connect(window, &QWindow::activeChanged, this, [this, window] {
        if (window == window_) {
            raise(window->isActive() ? QStringLiteral("focus") : QStringLiteral("blur"));
        }
    });
    // The signal names a single state, but a window can be maximised and minimised at once, so the
    // full set is read from the window.
    connect(window, &QWindow::windowStateChanged, this, [this, window](Qt::WindowState) {
        if (window == window_) {
            windowStateChanged(window->windowStates());
        }
    });
    for (const auto signal :
        {&QWindow::xChanged, &QWindow::yChanged, &QWindow::widthChanged, &QWindow::heightChanged}) {
        connect(window, signal, this, [this, window] {
            if (window == window_) {
                scheduleGeometryChanged();
            }
        });
    }
    // These states are the baseline for later comparison: a window bound while already maximised
    // raises no "maximize" for it.
    lastStates_ = window->windowStates();
    wasZoomed_ = lastStates_.testFlag(Qt::WindowMaximized);
    // The effect host of a Qt window is its clear colour on an alpha
    // surface: nothing to wrap, once per binding.
    effectViewInstalled_ = true;
}

void WindowController::raise(const QString &name) const
{
    if (onEvent) {
        onEvent(name);
    }
}

void WindowController::placeOnce(QWindow &window)
{
    if (placed_ || window.isVisible()) {
        return;
    }
    // Set even if the window then stays where it is, so that a later showing does not move it.
    placed_ = true;
    // A window its owner already put somewhere stays there; one still at the
    // origin Qt gives every new window was never placed.
    const QScreen *screen = window.screen();
    if (screen == nullptr || window.framePosition() != QPoint(0, 0)) {
        return;
    }
    // The frame's size is known only once the window manager decorated the
    // window; before the first mapping Qt reports no margins.
    const QRect area = screen->availableGeometry();
    const QMargins margins = window.frameMargins();
    const QSize outer = window.size().grownBy(margins);
    // An 800x640 frame in an area of 1920x1040 at (0, 40) goes to (560, 240). A frame larger than
    // the area gets an offset of 0, which keeps its top left corner inside.
    const QPoint centred(area.x() + std::max(0, (area.width() - outer.width()) / 2),
        area.y() + std::max(0, (area.height() - outer.height()) / 2));
    window.setFramePosition(centred);
}

void WindowController::show(bool inactive)
{
    QWindow &window = boundWindow();
    const bool wasVisible = window.isVisible();
    // Must come before show(), because placeOnce leaves a visible window alone.
    placeOnce(window);
    window.show();
    window.raise();
    if (!inactive) {
        window.requestActivate();
    }
    if (!wasVisible && window.isVisible()) {
        raise(QStringLiteral("show"));
        if (onBecameVisible) {
            onBecameVisible();
        }
    }
}

void WindowController::hide()
{
    QWindow &window = boundWindow();
    const bool wasVisible = window.isVisible();
    window.hide();
    if (wasVisible && !window.isVisible()) {
        raise(QStringLiteral("hide"));
    }
}

void WindowController::focus()
{
    QWindow &window = boundWindow();
    placeOnce(window);
    window.show();
    window.raise();
    window.requestActivate();
}

void WindowController::close()
{
    boundWindow().close();
}

bool WindowController::eventFilter(QObject *watched, QEvent *event)
{
    // The filter sees the request before the window does. "close" is raised whether or not the
    // request is refused; ignoring the event and returning true keeps the window open.
    if (watched == window_ && event->type() == QEvent::Close) {
        raise(QStringLiteral("close"));
        if (preventClose) {
            event->ignore();
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

// Each change starts the full delay again: moves at 0, 100 and 200 ms give one event, at about 350
// ms.
void WindowController::scheduleGeometryChanged()
{
    // Replacing the handle cancels the pending event: one timer, restarted.
    geometrySettle_ = timers_->start(geometrySettleDelay, [this] {
        // The spent handle is dropped before the event goes out; dropping it afterwards would
        // cancel a delay started by a listener.
        geometrySettle_.reset();
        raise(QStringLiteral("geometry-changed"));
    });
}

void WindowController::windowStateChanged(Qt::WindowStates states)
{
    // The remembered states are replaced before any event is raised, so a change made by a
    // listener is compared with the new ones. Going from maximised to maximised and minimised
    // raises only "minimize", and going back raises only "restore".
    const Qt::WindowStates before = std::exchange(lastStates_, states);
    const bool zoomed = states.testFlag(Qt::WindowMaximized);
    if (zoomed != wasZoomed_) {
        wasZoomed_ = zoomed;
        raise(zoomed ? QStringLiteral("maximize") : QStringLiteral("unmaximize"));
        scheduleGeometryChanged();
    }
    if (states.testFlag(Qt::WindowMinimized) != before.testFlag(Qt::WindowMinimized)) {
        if (states.testFlag(Qt::WindowMinimized)) {
            raise(QStringLiteral("minimize"));
        } else {
            raise(QStringLiteral("restore"));
            if (onBecameVisible) {
                onBecameVisible();
            }
        }
    }
    if (states.testFlag(Qt::WindowFullScreen) != before.testFlag(Qt::WindowFullScreen)) {
        raise(states.testFlag(Qt::WindowFullScreen) ? QStringLiteral("enter-full-screen")
                                                    : QStringLiteral("leave-full-screen"));
    }
}

QVariantMap WindowController::getBounds() const
{
    const QRect frame = boundWindow().geometry();
    return {{QStringLiteral("x"), double(frame.x())}, {QStringLiteral("y"), double(frame.y())},
        {QStringLiteral("width"), double(frame.width())}, {QStringLiteral("height"), double(frame.height())}};
}

void WindowController::setBounds(
    std::optional<double> x, std::optional<double> y, std::optional<double> width, std::optional<double> height)
{
    QWindow &window = boundWindow();
    // The size changes only with both, keeping the top edge; the origin
    // only with both. A size alone leaves the position to be chosen: setting
    // the whole geometry would pin the window where it happens to be (0, 0
    // before its first showing), and the window manager would take that as
    // the user's choice.
    if (width && height) {
        const QSize size(qRound(*width), qRound(*height));
        // The comparison uses rounded values: a request for 800.4 by 600 leaves an 800x600 window
        // alone.
        if (size != window.size()) {
            window.resize(size);
        }
    }
    if (x && y) {
        // An explicit origin counts as a placement even when it equals the present one, so a
        // window put at (0, 0) is not centred when first shown.
        placed_ = true;
        const QPoint origin(qRound(*x), qRound(*y));
        if (origin != window.framePosition()) {
            window.setFramePosition(origin);
        }
    }
}

void WindowController::setTitleBarStyle(const QString &style, bool windowButtonVisibility)
{
    QWindow &window = boundWindow();
    // Any text other than "hidden" selects the normal title bar.
    style_.titleBarStyle = style == QStringLiteral("hidden") ? TitleBarStyle::hidden : TitleBarStyle::normal;
    style_.windowButtonVisibility = windowButtonVisibility;
    style_.apply(window);
}

void WindowController::setEffect(
    WindowEffect effect, std::optional<QColor> tint, std::optional<WindowAppearance> appearance)
{
    QWindow &window = boundWindow();
    style_.effect = effect;
    style_.effectTint = tint;
    style_.effectAppearance = appearance;
    style_.apply(window);
}

void WindowController::startDragging()
{
    QWindow &window = boundWindow();
    if (QGuiApplication::mouseButtons() == Qt::NoButton) {
        return;
    }
    // The move starts from the event loop, after this call has returned; the window may be gone by
    // then, hence the guarded pointer.
    QPointer<QWindow> target = &window;
    QMetaObject::invokeMethod(
        this,
        [target] {
            if (target) {
                target->startSystemMove();
            }
        },
        Qt::QueuedConnection);
}

} // namespace tovrin
