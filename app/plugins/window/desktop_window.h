#pragma once

#include "channel/method_channel.h"
#include "channel/title_bar_style.h"
#include "enum/enum.h"

#include <QCoroTask>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <memory>
#include <optional>

namespace tovrin {

/// The window's events as the host names them on the channel.
enum class WindowEvent {
    close,
    focus,
    blur,
    show,
    hide,
    maximize,
    unmaximize,
    minimize,
    restore,
    geometryChanged,
    enterFullScreen,
    leaveFullScreen,
    shouldTerminate,
    activate,
};

[[nodiscard]] QString wireName(WindowEvent event);
/// The event of exactly that wire name; none for any other text.
[[nodiscard]] std::optional<WindowEvent> windowEventFromWire(const QString &name);

/// @brief Hears the window's events; every operation does nothing unless
/// overridden.
class WindowListener {
public:
    virtual ~WindowListener() = default;
    virtual void onWindowClose() { }
    virtual void onWindowFocus() { }
    virtual void onWindowBlur() { }
    virtual void onWindowShow() { }
    virtual void onWindowHide() { }
    virtual void onWindowMaximize() { }
    virtual void onWindowUnmaximize() { }
    virtual void onWindowMinimize() { }
    virtual void onWindowRestore() { }
    virtual void onWindowGeometryChanged() { }
    virtual void onWindowEnterFullScreen() { }
    virtual void onWindowLeaveFullScreen() { }
    virtual void onWindowShouldTerminate() { }
    virtual void onWindowActivate() { }
};

/// @brief One display: its full rectangle, and the part windows may use
/// (none when the platform does not tell).
struct Display {
    QRectF frame;
    std::optional<QRectF> visible;
};

/// @brief Where the displays are and where the cursor is.
class DisplayGeometry {
public:
    virtual ~DisplayGeometry() = default;
    [[nodiscard]] virtual std::optional<Display> primary() const = 0;
    [[nodiscard]] virtual QList<Display> displays() const = 0;
    [[nodiscard]] virtual QPointF cursor() const = 0;
};

/// The screens of the application and the cursor's position.
[[nodiscard]] std::shared_ptr<DisplayGeometry> screenGeometry();

/// The top-left point that centres a window of `size` in the usable area of
/// the display under the cursor, else of the primary display.
[[nodiscard]] QPointF calcWindowPosition(QSizeF size, const DisplayGeometry &geometry);

/// @brief The application's end of the "window" channel: every operation on
/// the native window is one call, and the host's "onEvent" calls reach the
/// registered listeners.
///
/// Calls are not serialised here; callers that need an order chain them.
/// The messenger must outlive it. UI thread only.
class DesktopWindow {
public:
    static constexpr auto channelName = "window";

    explicit DesktopWindow(BinaryMessenger &messenger, std::shared_ptr<DisplayGeometry> geometry = screenGeometry());
    ~DesktopWindow();
    DesktopWindow(const DesktopWindow &) = delete;
    DesktopWindow &operator=(const DesktopWindow &) = delete;

    QCoro::Task<void> ensureInitialized() const;
    QCoro::Task<void> show() const;
    QCoro::Task<void> hide() const;
    QCoro::Task<void> focus() const;
    QCoro::Task<void> close() const;
    [[nodiscard]] QCoro::Task<bool> isVisible() const;
    [[nodiscard]] QCoro::Task<bool> isMaximized() const;
    [[nodiscard]] QCoro::Task<bool> isMinimized() const;
    [[nodiscard]] QCoro::Task<bool> isFullScreen() const;
    [[nodiscard]] QCoro::Task<bool> isAlwaysOnTop() const;
    QCoro::Task<void> maximize() const;
    QCoro::Task<void> unmaximize() const;
    /// The application only ever leaves full screen.
    QCoro::Task<void> setFullScreen(bool value = false) const;
    /// The client area, top-left origin.
    [[nodiscard]] QCoro::Task<QRectF> getBounds() const;
    [[nodiscard]] QCoro::Task<QSizeF> getSize() const;
    /// Sends only what is given.
    QCoro::Task<void> setBounds(std::optional<QPointF> position, std::optional<QSizeF> size) const;
    QCoro::Task<void> setMinimumSize(QSizeF size) const;
    QCoro::Task<void> setTitleBarStyle(TitleBarStyle style) const;
    QCoro::Task<void> setPreventClose(bool value) const;
    QCoro::Task<void> setSkipTaskbar(bool value) const;
    /// No effect, in the light or dark appearance.
    QCoro::Task<void> setEffect(Brightness brightness) const;
    QCoro::Task<void> startDragging() const;
    /// Centres the window on the display under the cursor.
    QCoro::Task<void> setAlignment() const;

    /// A listener added twice is called twice; removing takes one entry.
    void addListener(WindowListener *listener);
    void removeListener(WindowListener *listener);

private:
    /// A query: a null answer raises "bad_result".
    [[nodiscard]] QCoro::Task<QVariant> invoke(QString method) const;
    QCoro::Task<void> call(QString method, QVariant arguments = {}) const;
    void handleMethodCall(const MethodCall &call, const MethodReply &reply);
    void deliver(WindowEvent event);

    MethodChannel channel_;
    std::shared_ptr<DisplayGeometry> geometry_;
    QList<WindowListener *> listeners_;
};

/// The process-wide `desktopWindow`; null until the shell installs it.
[[nodiscard]] DesktopWindow *desktopWindow();
void installDesktopWindow(DesktopWindow *window);

} // namespace tovrin
