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

/// Where the core bridge binds its socket server: "<folder>/<n>.sock" with n a
/// random 64-bit number in 16 hex digits, drawn once per process, in the
/// folder of `socketFolder()` (drawn again when that folder changes, as with
/// a new home; a removed folder is made anew). Main thread only.
[[nodiscard]] const QString &unixSocketPath();

/// Draws n again, for when the path is taken by something else, and returns
/// the new path, which unixSocketPath() gives from then on.
const QString &redrawUnixSocketPath();

/// The owner-only folder of the core socket, made (again) at every read of
/// unixSocketPath(): privateSocketFolder() of $XDG_RUNTIME_DIR and the
/// application's home folder. No other account can create a name in it, so
/// none can take the socket's place.
[[nodiscard]] QString socketFolder();

/// "<runtimeDirectory>/TovrinVPN", created owner-only, when
/// `runtimeDirectory` is an absolute folder of this user's that no one else
/// may enter; else `homeDirectory`, created owner-only. Empty when neither is
/// a folder of this user's.
[[nodiscard]] QString privateSocketFolder(const QString &runtimeDirectory, const QString &homeDirectory);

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
