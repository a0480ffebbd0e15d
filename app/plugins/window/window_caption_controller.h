#pragma once

#include "plugins/window/desktop_window.h"

#include <QObject>

#include <memory>

namespace tovrin {

/// @brief What the window header shows of the window's state.
struct WindowCaptionState {
    bool isAlwaysOnTop = false;
    bool isMaximized = false;
    bool isFullScreen = false;

    bool operator==(const WindowCaptionState &) const = default;
};

/// @brief Keeps the maximised and full-screen state for the window header
/// from the window's events, and toggles maximise.
class WindowCaptionController : public QObject, public WindowListener {
    Q_OBJECT

public:
    /// Registers as listener and asks the window for its state.
    explicit WindowCaptionController(DesktopWindow &window, QObject *parent = nullptr);
    ~WindowCaptionController() override;

    [[nodiscard]] const WindowCaptionState &state() const { return state_; }

    /// Leaves full screen, else unmaximises, else maximises, asking the
    /// window each time rather than trusting the cached state.
    QCoro::Task<void> toggleMaximized();
    /// No update applies afterwards.
    void dispose();

    void onWindowMaximize() override;
    void onWindowUnmaximize() override;
    void onWindowEnterFullScreen() override;
    void onWindowLeaveFullScreen() override;

signals:
    void stateChanged();

private:
    QCoro::Task<void> readInitialState();
    void setState(const WindowCaptionState &next);

    DesktopWindow *window_;
    WindowCaptionState state_;
    bool disposed_ = false;
    int eventsSeen_ = 0;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace tovrin
