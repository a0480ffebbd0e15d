/*
 * Mirrors the window's caption state for the header, starting from one round of queries and then
 * following the window's events. Each handled event raises a counter, which lets the initial read
 * notice that its answers are out of date. Changes pass through setState, which announces only
 * real differences.
 */
#include "plugins/window/window_caption_controller.h"

#include "base/common_print.h"

namespace tovrin {

WindowCaptionController::WindowCaptionController(DesktopWindow &window, QObject *parent)
    : QObject(parent)
    , window_(&window)
{
    // Listening starts before the queries go out, so no event falls between the two.
    window_->addListener(this);
    (void)readInitialState();
}

WindowCaptionController::~WindowCaptionController()
{
    dispose();
}

QCoro::Task<void> WindowCaptionController::readInitialState()
{
    const std::weak_ptr<bool> alive = alive_;
    DesktopWindow *const window = window_;
    // An event that comes while the answers are on their way is newer than them.
    const int seenBefore = eventsSeen_;
    try {
        auto onTop = window->isAlwaysOnTop();
        auto maximized = window->isMaximized();
        auto fullScreen = window->isFullScreen();
        WindowCaptionState read;
        read.isAlwaysOnTop = co_await std::move(onTop);
        read.isMaximized = co_await std::move(maximized);
        read.isFullScreen = co_await std::move(fullScreen);
        // The order matters: the counter is a member and may be read only once the weak pointer
        // shows the controller still exists. If a maximise event moved the counter from 0 to 1
        // meanwhile, the whole read is dropped.
        if (alive.lock() && eventsSeen_ == seenBefore) {
            setState(read);
        }
    } catch (const std::exception &error) {
        commonPrint.log(QStringLiteral("window caption state failed: ") + compactError(error));
    }
}

// One call takes one step: from full screen it only leaves full screen. The cached state changes
// later, through the events.
QCoro::Task<void> WindowCaptionController::toggleMaximized()
{
    DesktopWindow *const window = window_;
    if (co_await window->isFullScreen()) {
        co_await window->setFullScreen(false);
    } else if (co_await window->isMaximized()) {
        co_await window->unmaximize();
    } else {
        co_await window->maximize();
    }
}

void WindowCaptionController::dispose()
{
    if (disposed_) {
        return;
    }
    disposed_ = true;
    // Dropping the token makes an initial read still in flight discard its answers.
    alive_.reset();
    window_->removeListener(this);
}

void WindowCaptionController::onWindowMaximize()
{
    ++eventsSeen_;
    WindowCaptionState next = state_;
    next.isMaximized = true;
    setState(next);
}

void WindowCaptionController::onWindowUnmaximize()
{
    ++eventsSeen_;
    WindowCaptionState next = state_;
    next.isMaximized = false;
    setState(next);
}

void WindowCaptionController::onWindowEnterFullScreen()
{
    ++eventsSeen_;
    WindowCaptionState next = state_;
    next.isFullScreen = true;
    setState(next);
}

void WindowCaptionController::onWindowLeaveFullScreen()
{
    ++eventsSeen_;
    WindowCaptionState next = state_;
    next.isFullScreen = false;
    setState(next);
}

void WindowCaptionController::setState(const WindowCaptionState &next)
{
    if (disposed_ || next == state_) {
        return;
    }
    // Stored before the signal, so a slot that calls state() sees the new value.
    state_ = next;
    emit stateChanged();
}

} // namespace tovrin
