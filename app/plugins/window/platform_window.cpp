/*
 * Opens, shows, hides and measures the application's window by chaining calls on a DesktopWindow
 * it does not own. init prepares size, place and close handling without showing anything; show and
 * hide then go through a visibility controller made on first use. When start-up fails,
 * showInitFailure takes another path that shows the window directly and listens for its close
 * event. The DesktopWindow must outlive this object, whose destructor still uses it.
 */
#include "plugins/window/platform_window.h"

#include "base/common_print.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace tovrin {

class PlatformWindow::InitFailureListener : public WindowListener {
public:
    explicit InitFailureListener(std::function<void()> onClose)
        : onClose_(std::move(onClose))
    {
    }
    void onWindowClose() override
    {
        // Calling an empty std::function would throw, so a missing callback makes the close event
        // do nothing.
        if (onClose_) {
            onClose_();
        }
    }

private:
    std::function<void()> onClose_;
};

namespace {

// A free coroutine over the window pointer, so it touches no PlatformWindow member after a
// suspension. Focus is requested only once show has been answered.
QCoro::Task<void> showAndFocus(DesktopWindow *window)
{
    co_await window->show();
    co_await window->focus();
}

} // namespace

PlatformWindow::PlatformWindow(
    DesktopWindow &window, std::shared_ptr<OneShotTimers> timers, std::shared_ptr<DisplayGeometry> geometry)
    : window_(&window)
    , timers_(std::move(timers))
    , geometry_(std::move(geometry))
{
}

PlatformWindow::~PlatformWindow()
{
    // The window holds a raw pointer to the listener, which must leave its list before the
    // unique_ptr frees it.
    if (initFailureListener_) {
        window_->removeListener(initFailureListener_.get());
    }
}

QSizeF PlatformWindow::startSize(const DisplayGeometry &geometry)
{
    const std::optional<Display> primary = geometry.primary();
    if (!primary) {
        return defaultSize;
    }
    const QSizeF area = primary->visible ? primary->visible->size() : primary->frame.size();
    // Each axis is limited separately. A usable area of 400 x 600 gives 360 x 540, while 1920 x
    // 1040 leaves the default 440 x 600 untouched.
    return {std::min(defaultSize.width(), area.width() * 0.9), std::min(defaultSize.height(), area.height() * 0.9)};
}

std::optional<QPointF> PlatformWindow::savedOrigin(
    const WindowProps &props, QSizeF size, const DisplayGeometry &geometry)
{
    if (!props.left || !props.top || !std::isfinite(*props.left) || !std::isfinite(*props.top)) {
        return std::nullopt;
    }
    const QPointF origin(*props.left, *props.top);
    // The title bar is what the user grabs: its left end and its middle must
    // both be on one display's usable area.
    const QPointF middle(origin.x() + size.width() / 2, origin.y());
    // For a width of 440 on a display spanning 0 to 1920, a left edge of 1800 is refused because
    // the middle falls at 2020. A title bar whose two points lie on different displays is refused
    // too.
    for (const Display &display : geometry.displays()) {
        const QRectF area = display.visible.value_or(display.frame);
        if (area.contains(origin) && area.contains(middle)) {
            return origin;
        }
    }
    return std::nullopt;
}

QCoro::Task<void> PlatformWindow::init(int osMajorVersion, WindowProps props)
{
    DesktopWindow *const window = window_;
    co_await window->ensureInitialized();
    // Up to major version 10 the title bar style is left as it is.
    if (osMajorVersion > 10) {
        co_await window->setTitleBarStyle(TitleBarStyle::hidden);
    }
    const QSizeF size = props.savedSize().value_or(startSize(*geometry_));
    // Without a usable saved origin the host centres the window when it
    // first shows it.
    co_await window->setBounds(savedOrigin(props, size, *geometry_), size);
    co_await window->setMinimumSize(minimumSize);
    // The close button now only reports "close"; the window manager decides.
    co_await window->setPreventClose(true);
}

WindowVisibilityController &PlatformWindow::visibility()
{
    if (!visibility_) {
        DesktopWindow *const window = window_;
        // The callbacks capture the window pointer and not this object. The third one keeps the
        // taskbar entry in step: hidden means skipped.
        visibility_ = std::make_unique<WindowVisibilityController>([window]() { return showAndFocus(window); },
            [window]() { return window->hide(); }, [window](bool hidden) { return window->setSkipTaskbar(hidden); },
            timers_);
    }
    return *visibility_;
}

QCoro::Task<void> PlatformWindow::show()
{
    return visibility().show();
}

QCoro::Task<void> PlatformWindow::hide()
{
    return visibility().hide();
}

QCoro::Task<void> PlatformWindow::close()
{
    return window_->close();
}

QCoro::Task<std::optional<WindowProps>> PlatformWindow::captureNormalGeometry(WindowProps props)
{
    DesktopWindow *const window = window_;
    // The three queries start here, before the first wait, so their answers are awaited together
    // and not one round trip after another.
    auto maximized = window->isMaximized();
    auto fullScreen = window->isFullScreen();
    auto minimized = window->isMinimized();
    const bool isMaximized = co_await std::move(maximized);
    const bool isFullScreen = co_await std::move(fullScreen);
    const bool isMinimized = co_await std::move(minimized);
    if (isMaximized || isFullScreen || isMinimized) {
        co_return std::nullopt;
    }
    const QRectF bounds = co_await window->getBounds();
    const double width = bounds.right() - bounds.left();
    const double height = bounds.bottom() - bounds.top();
    // The finite test is needed besides the sign test, because a NaN compares false with <= 0 and
    // would be stored as a size.
    if (!std::isfinite(width) || !std::isfinite(height) || width <= 0 || height <= 0) {
        co_return std::nullopt;
    }
    // Only width and height are replaced; the rest, left and top included, stays as passed in.
    WindowProps captured = props;
    captured.width = width;
    captured.height = height;
    co_return captured;
}

QCoro::Task<bool> PlatformWindow::setBlur(Brightness brightness)
{
    co_await window_->setEffect(brightness);
    co_return false;
}

QCoro::Task<void> PlatformWindow::showInitFailure(std::function<void()> exitAfterInitFailure)
{
    // An earlier listener is taken off the window before the assignment below destroys it, so a
    // second call leaves one registered.
    if (initFailureListener_) {
        window_->removeListener(initFailureListener_.get());
    }
    initFailureListener_ = std::make_unique<InitFailureListener>(std::move(exitAfterInitFailure));
    // Registered before the window is touched, so a close during the steps below is heard, and it
    // stays registered if one of them fails.
    window_->addListener(initFailureListener_.get());
    try {
        co_await applyInitFailureWindow();
    } catch (const std::exception &error) {
        commonPrint.log(QStringLiteral("show init failure window failed ") + QString::fromUtf8(error.what()));
    }
}

QCoro::Task<void> PlatformWindow::applyInitFailureWindow()
{
    DesktopWindow *const window = window_;
    co_await window->ensureInitialized();
    co_await window->setPreventClose(true);
    co_await window->setTitleBarStyle(TitleBarStyle::normal);
    // A window already on screen keeps its size and place.
    if (co_await window->isVisible()) {
        co_return;
    }
    // The size must be set before centring, which reads it back: 680 x 580 on a usable area of
    // 1920 x 1040 at (0, 0) lands at (620, 230).
    co_await window->setBounds(std::nullopt, initFailureSize);
    co_await window->setAlignment();
    co_await window->show();
    co_await window->focus();
}

} // namespace tovrin
