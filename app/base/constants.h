#pragma once

// Constants of the application.

#include <QString>

#include <chrono>
#include <cstdint>

namespace tovrin {

/// The build's feature switches.
struct Feature {
    /// Whether the window may ask the system for a blurred background.
    bool windowBlur = false;
};
inline constexpr Feature feature{};

/// Where the core bridge binds its socket server: "/tmp/PondrelSocket_<n>.sock"
/// with n drawn once per process from 0 to 9999. Main thread only.
[[nodiscard]] const QString &unixSocketPath();

/// Draws n again, for when the path is taken by something else, and returns
/// the new path, which unixSocketPath() gives from then on.
const QString &redrawUnixSocketPath();

/// Height of the window's title area.
inline constexpr double kHeaderHeight = 28.0;

/// Opacity of the header bar's surface colour when it is drawn see-through.
inline constexpr double kSidebarBlurOpacity = 0.0;

/// How long the core bridge waits for a core call that itself waits
/// timeoutMs: twice that plus 5 seconds.
[[nodiscard]] constexpr std::chrono::milliseconds coreGuardFor(std::int64_t timeoutMs)
{
    return std::chrono::milliseconds(timeoutMs * 2 + 5000);
}

} // namespace tovrin
