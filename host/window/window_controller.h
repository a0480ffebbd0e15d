#pragma once

#include "host/window/window_style.h"

#include <QObject>
#include <QPointer>
#include <QVariantMap>
#include <QWindow>

#include <chrono>
#include <functional>
#include <memory>

namespace tovrin {

/// @brief Starts the delayed geometry event; dropping the handle cancels it.
class SettleTimers {
public:
    virtual ~SettleTimers() = default;
    [[nodiscard]] virtual std::shared_ptr<void> start(std::chrono::milliseconds delay, std::function<void()> fire) = 0;
};

/// @brief Drives the bound main window and turns its changes into the
/// window channel's events.
///
/// Qt's frames already have their origin at the top left. Both bounds calls
/// size the client area (`QWindow::geometry`), so a captured size comes back
/// unchanged whatever the decorations; "getBounds" reads the client area's
/// origin too, while "setBounds" places the frame's (`QWindow::
/// setFramePosition`), so a window put at the top of the work area keeps its
/// title bar on the screen (only sizes are ever read back and applied). A window never placed (still at
/// the origin Qt gives it) is centred in its screen's available area when
/// it is first shown; until then the window manager is told no position.
class WindowController : public QObject {
public:
    static constexpr std::chrono::milliseconds geometrySettleDelay{150};

    /// `timers` null: real precise timers.
    explicit WindowController(std::unique_ptr<SettleTimers> timers = nullptr);
    ~WindowController() override;

    std::function<void(const QString &name)> onEvent;
    std::function<void()> onBecameVisible;

    /// Binds once; binding the same window again does nothing.
    void ensureInitialized(QWindow *window);
    [[nodiscard]] QWindow *window() const { return window_; }
    /// The bound window, or PluginError "not_initialized".
    [[nodiscard]] QWindow &boundWindow() const;

    void show(bool inactive);
    void hide();
    void focus();
    /// Asks the window to close, through the same path as its close button.
    void close();
    [[nodiscard]] QVariantMap getBounds() const;
    void setBounds(
        std::optional<double> x, std::optional<double> y, std::optional<double> width, std::optional<double> height);
    void setTitleBarStyle(const QString &style, bool windowButtonVisibility);
    void setEffect(WindowEffect effect, std::optional<QColor> tint, std::optional<WindowAppearance> appearance);
    /// A system move of the window, queued, while a mouse button is down.
    void startDragging();

    bool preventClose = false;
    [[nodiscard]] const WindowStyle &style() const { return style_; }
    /// Whether the effect host was installed for the current binding.
    [[nodiscard]] bool effectViewInstalled() const { return effectViewInstalled_; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void raise(const QString &name) const;
    /// Centres a window that was never placed, before its first mapping.
    void placeOnce(QWindow &window);
    void scheduleGeometryChanged();
    void windowStateChanged(Qt::WindowStates states);

    std::unique_ptr<SettleTimers> timers_;
    QPointer<QWindow> window_;
    WindowStyle style_;
    bool wasZoomed_ = false;
    Qt::WindowStates lastStates_;
    std::shared_ptr<void> geometrySettle_;
    bool effectViewInstalled_ = false;
    bool placed_ = false;
};

} // namespace tovrin
