#pragma once

#include <QColor>
#include <QCoroTask>
#include <QDBusConnection>
#include <QVariant>

#include <chrono>
#include <optional>

namespace tovrin {

/// How long start-up waits for the desktop portal's answer.
inline constexpr std::chrono::milliseconds portalAccentTimeout{100};

/// The desktop's accent colour from the settings portal
/// ("org.freedesktop.appearance" "accent-color"): none when the desktop sets
/// none. Throws when the portal does not answer in `timeout` or answers with
/// an error. Never blocks: the answer is awaited on the event loop.
QCoro::Task<std::optional<QColor>> readPortalAccentColor(
    QDBusConnection bus, std::chrono::milliseconds timeout = portalAccentTimeout);

/// The value inside the portal's variant (one variant, or two from older
/// portals' Read).
[[nodiscard]] QVariant unwrapPortalVariant(QVariant value);

/// The colour of the portal's (ddd) value, each channel in 0 to 1; none for
/// anything else, a channel out of range included (the portal's "unset").
[[nodiscard]] std::optional<QColor> accentColorFromPortalValue(const QVariant &value);

} // namespace tovrin
