#include "host/window/window_style.h"

#include <QGuiApplication>
#include <QPalette>
#include <QQuickWindow>

#include <array>
#include <utility>

namespace tovrin {

namespace {

constexpr std::array<std::pair<WindowEffect, const char *>, 5> kEffectTexts = {{
    {WindowEffect::none, "none"},
    {WindowEffect::transparent, "transparent"},
    {WindowEffect::blur, "blur"},
    {WindowEffect::acrylic, "acrylic"},
    {WindowEffect::mica, "mica"},
}};

constexpr Qt::WindowFlags kButtonHints
    = Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint;

} // namespace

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
    Qt::WindowFlags flags = window.flags();
    flags.setFlag(Qt::FramelessWindowHint, titleBarStyle == TitleBarStyle::hidden);
    if (windowButtonVisibility) {
        flags &= ~(Qt::CustomizeWindowHint | Qt::WindowTitleHint | kButtonHints);
    } else {
        flags &= ~kButtonHints;
        flags |= Qt::CustomizeWindowHint | Qt::WindowTitleHint;
    }
    if (flags != window.flags()) {
        window.setFlags(flags);
    }
    if (auto *quick = qobject_cast<QQuickWindow *>(&window)) {
        quick->setColor(effect == WindowEffect::none ? QGuiApplication::palette().color(QPalette::Window)
                                                     : QColor(Qt::transparent));
    }
}

} // namespace tovrin
