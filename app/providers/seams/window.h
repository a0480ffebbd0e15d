#pragma once

#include "models/window_props.h"
#include "state/provider_container.h"

#include <QCoroTask>

#include <optional>

namespace tovrin {

/// @brief What the actions need of the one native window: hide it, close it
/// at exit, and measure it for the saved geometry.
class Window {
public:
    virtual ~Window() = default;

    virtual QCoro::Task<void> hide() = 0;
    virtual QCoro::Task<void> close() = 0;
    /// `props` with the window's current width and height; none while the
    /// window is maximised, full screen or minimised, or its size is unusable.
    virtual QCoro::Task<std::optional<WindowProps>> captureNormalGeometry(WindowProps props) = 0;
};

/// The window handle: none until the shell has made the window (and in
/// programs without one).
extern const Provider<Window *> windowProvider;

} // namespace tovrin
