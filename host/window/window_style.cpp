/*
 * Turns a window look into Qt window flags, a background colour and an X11 property, and maps
 * effect and brightness texts to enum values. WindowStyle::apply sets flags, then colour, then the
 * property; windowThemeVariant reads the property back from the X server. Both X11 paths start
 * from x11Connection, whose null result off the xcb platform makes them do nothing or return none.
 * An unknown effect text gives none, while an unknown brightness throws.
 */
#include "host/window/window_style.h"

#include <QGuiApplication>
#include <QPalette>
#include <QQuickWindow>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <utility>

namespace tovrin {

namespace {

// Both lookups scan this one table: an effect added without a row gets a null text and cannot be
// parsed.
constexpr std::array<std::pair<WindowEffect, const char *>, 5> kEffectTexts = {{
    {WindowEffect::none, "none"},
    {WindowEffect::transparent, "transparent"},
    {WindowEffect::blur, "blur"},
    {WindowEffect::acrylic, "acrylic"},
    {WindowEffect::mica, "mica"},
}};

constexpr Qt::WindowFlags kButtonHints
    = Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint;

constexpr QByteArrayView kThemeVariant = "_GTK_THEME_VARIANT";

// The connection belongs to Qt, so callers must not disconnect it.
xcb_connection_t *x11Connection()
{
    if (QGuiApplication::platformName() != QStringLiteral("xcb")) {
        return nullptr;
    }
    const auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 != nullptr ? x11->connection() : nullptr;
}

// The 0 lets the server create a missing atom, so XCB_ATOM_NONE means the request failed. Each
// call waits for a round trip to the X server.
xcb_atom_t internAtom(xcb_connection_t *connection, QByteArrayView name)
{
    const xcb_intern_atom_cookie_t cookie
        = xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(name.size()), name.data());
    xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(connection, cookie, nullptr);
    const xcb_atom_t atom = reply != nullptr ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return atom;
}

// The property lives on the X window; asking for its id creates it, and the
// property then stays with it through every showing.
void applyThemeVariant(QWindow &window, std::optional<WindowAppearance> appearance)
{
    xcb_connection_t *const connection = x11Connection();
    if (connection == nullptr) {
        return;
    }
    const auto id = static_cast<xcb_window_t>(window.winId());
    const xcb_atom_t property = internAtom(connection, kThemeVariant);
    if (property == XCB_ATOM_NONE) {
        return;
    }
    if (!appearance) {
        // Deleting the property, rather than writing an empty value, is what makes
        // windowThemeVariant read none afterwards.
        xcb_delete_property(connection, id, property);
    } else {
        const QByteArrayView value = *appearance == WindowAppearance::dark ? "dark" : "light";
        // The 8 is the bits per element, so the length counts bytes: 4 for "dark", 5 for "light".
        xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, property, internAtom(connection, "UTF8_STRING"), 8,
            static_cast<std::uint32_t>(value.size()), value.data());
    }
    // xcb only buffers requests; without the flush the change could sit unsent.
    xcb_flush(connection);
}

} // namespace

// The base is initialised before the members, so what() is built while both texts are still whole,
// and only then are they moved.
PluginError::PluginError(QString code, QString message)
    : std::runtime_error(code.toStdString() + ": " + message.toStdString())
    , code_(std::move(code))
    , message_(std::move(message))
{
}

QString windowEffectText(WindowEffect effect)
{
    for (const auto &[value, text] : kEffectTexts) {
        if (value == effect) {
            return QString::fromLatin1(text);
        }
    }
    return {};
}

std::optional<WindowEffect> windowEffectFromText(const QString &text)
{
    for (const auto &[value, name] : kEffectTexts) {
        if (text == QLatin1String(name)) {
            return value;
        }
    }
    return std::nullopt;
}

std::optional<WindowAppearance> appearanceFromBrightness(const std::optional<QString> &brightness)
{
    if (!brightness) {
        return std::nullopt;
    }
    if (*brightness == QStringLiteral("light")) {
        return WindowAppearance::light;
    }
    if (*brightness == QStringLiteral("dark")) {
        return WindowAppearance::dark;
    }
    throw badArgument(QStringLiteral("brightness"));
}

void WindowStyle::apply(QWindow &window) const
{
    // Starting from the current flags keeps those this style does not govern.
    Qt::WindowFlags flags = window.flags();
    flags.setFlag(Qt::FramelessWindowHint, titleBarStyle == TitleBarStyle::hidden);
    if (windowButtonVisibility) {
        // With no customising hints left, the platform's default title and buttons return.
        flags &= ~(Qt::CustomizeWindowHint | Qt::WindowTitleHint | kButtonHints);
    } else {
        flags &= ~kButtonHints;
        flags |= Qt::CustomizeWindowHint | Qt::WindowTitleHint;
    }
    if (flags != window.flags()) {
        window.setFlags(flags);
    }
    // A window that is not a QQuickWindow keeps its background.
    if (auto *quick = qobject_cast<QQuickWindow *>(&window)) {
        quick->setColor(effect == WindowEffect::none ? QGuiApplication::palette().color(QPalette::Window)
                                                     : QColor(Qt::transparent));
    }
    applyThemeVariant(window, effectAppearance);
}

std::optional<QByteArray> windowThemeVariant(QWindow &window)
{
    xcb_connection_t *const connection = x11Connection();
    if (connection == nullptr) {
        return std::nullopt;
    }
    const xcb_atom_t property = internAtom(connection, kThemeVariant);
    // The 64 counts 32-bit units, so at most 256 bytes are read; the 0 before the window id keeps
    // the property in place.
    const xcb_get_property_cookie_t cookie = xcb_get_property(
        connection, 0, static_cast<xcb_window_t>(window.winId()), property, XCB_GET_PROPERTY_TYPE_ANY, 0, 64);
    xcb_get_property_reply_t *reply = xcb_get_property_reply(connection, cookie, nullptr);
    std::optional<QByteArray> out;
    // A property that is not set still brings a reply, with type XCB_ATOM_NONE.
    if (reply != nullptr && reply->type != XCB_ATOM_NONE) {
        out = QByteArray(
            static_cast<const char *>(xcb_get_property_value(reply)), xcb_get_property_value_length(reply));
    }
    std::free(reply);
    return out;
}

} // namespace tovrin
