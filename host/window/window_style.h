#pragma once

#include "base/argument_error.h"
#include "channel/title_bar_style.h"

#include <QColor>
#include <QString>
#include <QWindow>

#include <optional>
#include <stdexcept>

namespace tovrin {

/// A missing or wrong-kind argument of a window call, named by its key: the
/// reply is "bad_args" with "<method>: <key>".
[[nodiscard]] inline ArgumentError badArgument(const QString &key)
{
    return ArgumentError(QStringLiteral("bad argument ") + key, key);
}

/// A refused window call, replied with its code and message.
class PluginError : public std::runtime_error {
public:
    PluginError(QString code, QString message);
    [[nodiscard]] const QString &code() const { return code_; }
    [[nodiscard]] const QString &message() const { return message_; }

private:
    QString code_;
    QString message_;
};

/// The window's background effects, by their exact texts.
enum class WindowEffect { none, transparent, blur, acrylic, mica };

[[nodiscard]] QString windowEffectText(WindowEffect effect);
/// The effect whose text matches exactly; none for any other text.
[[nodiscard]] std::optional<WindowEffect> windowEffectFromText(const QString &text);

/// The light or dark look asked for the window.
enum class WindowAppearance { light, dark };

/// @brief The main window's whole look, applied at once on every change.
///
/// Linux has no materials: blur and acrylic are recorded and drawn clear.
/// On X11 the appearance goes to the window manager as the window's theme
/// variant (`_GTK_THEME_VARIANT`), which picks a dark or light frame where
/// the manager honours it; elsewhere (Wayland) it is only recorded.
struct WindowStyle {
    TitleBarStyle titleBarStyle = TitleBarStyle::normal;
    bool windowButtonVisibility = true;
    WindowEffect effect = WindowEffect::none;
    std::optional<QColor> effectTint;
    std::optional<WindowAppearance> effectAppearance;

    bool operator==(const WindowStyle &) const = default;

    /// A hidden title bar leaves the window frameless (the application
    /// draws its header); hidden buttons keep only the title; the window is
    /// opaque in the palette's window colour with no effect, clear with any.
    void apply(QWindow &window) const;
};

/// The theme variant the window asks its X11 window manager for ("dark" or
/// "light"); none without one or off X11.
[[nodiscard]] std::optional<QByteArray> windowThemeVariant(QWindow &window);

/// The appearance of a "brightness" argument: none for none, else "light"
/// or "dark"; anything else throws ArgumentError("brightness").
[[nodiscard]] std::optional<WindowAppearance> appearanceFromBrightness(const std::optional<QString> &brightness);

} // namespace tovrin
