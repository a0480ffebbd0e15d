#pragma once

#include "plugins/window/desktop_window.h"
#include "plugins/window/window_visibility_controller.h"
#include "providers/seams/window.h"

#include <QSizeF>

#include <memory>

namespace tovrin {

/// @brief The application's window over the host's window channel: the
/// `Window` the rest of the application reaches through `windowProvider`.
class PlatformWindow : public Window {
public:
    static constexpr QSizeF minimumSize{380, 400};
    static constexpr QSizeF defaultSize{440, 600};
    static constexpr QSizeF initFailureSize{680, 580};

    explicit PlatformWindow(DesktopWindow &window, std::shared_ptr<OneShotTimers> timers = qtOneShotTimers(),
        std::shared_ptr<DisplayGeometry> geometry = screenGeometry());
    ~PlatformWindow() override;

    QCoro::Task<void> init(int osMajorVersion, WindowProps props) override;
    QCoro::Task<void> show() override;
    QCoro::Task<void> hide() override;
    QCoro::Task<void> close() override;
    QCoro::Task<std::optional<WindowProps>> captureNormalGeometry(WindowProps props) override;
    QCoro::Task<bool> setBlur(Brightness brightness) override;
    QCoro::Task<void> showInitFailure(std::function<void()> exitAfterInitFailure) override;

    /// The size a window without a saved size opens with: the default,
    /// within 90 % of the primary display's usable area.
    [[nodiscard]] static QSizeF startSize(const DisplayGeometry &geometry);
    /// The saved origin of a window of `size` (its frame's top left), only
    /// while its top edge is still on a display: none when the props hold
    /// none or it would open out of reach (a display since removed).
    [[nodiscard]] static std::optional<QPointF> savedOrigin(
        const WindowProps &props, QSizeF size, const DisplayGeometry &geometry);

    [[nodiscard]] DesktopWindow &desktopWindow() const { return *window_; }
    /// Made on the first show or hide.
    [[nodiscard]] WindowVisibilityController &visibility();

private:
    class InitFailureListener;

    QCoro::Task<void> applyInitFailureWindow();

    DesktopWindow *window_;
    std::shared_ptr<OneShotTimers> timers_;
    std::shared_ptr<DisplayGeometry> geometry_;
    std::unique_ptr<WindowVisibilityController> visibility_;
    std::unique_ptr<InitFailureListener> initFailureListener_;
};

} // namespace tovrin
