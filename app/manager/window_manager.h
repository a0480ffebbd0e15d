#pragma once

#include "plugins/window/desktop_window.h"
#include "providers/route_inputs.h"
#include "providers/state/theme.h"
#include "state/provider_container.h"

#include <QObject>

#include <chrono>
#include <memory>
#include <vector>

namespace tovrin {

class TerminateSignal;

/// @brief Turns the window's events into actions: the close button, quit
/// requests and SIGTERM, a click that reopens, minimising, and the geometry
/// capture after moves and resizes; keeps the window's appearance and
/// start at login in step with the settings.
///
/// Lives as long as the application's view; what finishes after it is gone
/// changes nothing.
class WindowManager : public QObject, public WindowListener {
public:
    static constexpr std::chrono::milliseconds geometryCaptureDelay{120};

    /// `terminate` may be null (nothing to follow).
    WindowManager(ProviderContainer &container, DesktopWindow &window, TerminateSignal *terminate,
        std::shared_ptr<OneShotTimers> timers = qtOneShotTimers(), QObject *parent = nullptr);
    ~WindowManager() override;

    void onWindowClose() override;
    void onWindowShouldTerminate() override;
    void onWindowActivate() override;
    void onWindowGeometryChanged() override;
    void onWindowUnmaximize() override;
    void onWindowMaximize() override;
    void onWindowEnterFullScreen() override;
    void onWindowMinimize() override;

private:
    void scheduleCapture();
    void cancelCapture();
    void captureTimerFired(int generation);
    void requestBlur(const WindowBlurRequest &request);

    ProviderContainer *container_;
    DesktopWindow *window_;
    std::shared_ptr<OneShotTimers> timers_;
    std::shared_ptr<void> captureTimer_;
    int captureGeneration_ = 0;
    int blurGeneration_ = 0;
    std::vector<ProviderSubscription> subscriptions_;
    // Expires with the manager: late results check it before they apply.
    std::shared_ptr<WindowManager *> alive_ = std::make_shared<WindowManager *>(this);
};

} // namespace tovrin
