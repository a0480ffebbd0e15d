#pragma once

#include "enum/enum.h"
#include "models/window_props.h"
#include "state/provider_container.h"

#include <QCoroTask>

#include <functional>
#include <optional>

namespace tovrin {

/// @brief The one native window as the rest of the application uses it:
/// size it at start, show and hide it, close it at exit, measure it for the
/// saved geometry, set its appearance and show the start-up failure window.
///
/// The defaults do nothing (a program without a window).
class Window {
public:
    virtual ~Window() = default;

    /// Sizes the window from the saved `props` and lets the application
    /// decide about closing; the title bar is hidden from `osMajorVersion` 11.
    virtual QCoro::Task<void> init(int osMajorVersion, WindowProps props);
    virtual QCoro::Task<void> show();
    virtual QCoro::Task<void> hide() = 0;
    virtual QCoro::Task<void> close() = 0;
    /// `props` with the window's current width and height; none while the
    /// window is maximised, full screen or minimised, or its size is unusable.
    virtual QCoro::Task<std::optional<WindowProps>> captureNormalGeometry(WindowProps props) = 0;
    /// Applies the appearance; answers whether the window is blurred.
    virtual QCoro::Task<bool> setBlur(Brightness brightness);
    /// Shows the window for the start-up failure screen; closing it calls
    /// `exitAfterInitFailure`. Failures are logged, never raised.
    virtual QCoro::Task<void> showInitFailure(std::function<void()> exitAfterInitFailure);
};

/// The window the shell installed, else null (and in programs without one).
[[nodiscard]] Window *installedWindow();
/// Installs the application's window for the rest of the process; the
/// caller keeps it alive (and installs null before it goes).
void installWindow(Window *window);

/// The window handle: the installed window, none before.
extern const Provider<Window *> windowProvider;

} // namespace tovrin
