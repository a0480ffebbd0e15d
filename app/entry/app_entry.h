#pragma once

// The one symbol that crosses from the host into libApp.

#if defined(TOVRIN_APP_BUILDING)
#define TOVRIN_APP_EXPORT __attribute__((visibility("default")))
#else
#define TOVRIN_APP_EXPORT
#endif

class QQuickWindow;

namespace tovrin {
class BinaryMessenger;
}

/// Name the host resolves with QLibrary.
inline constexpr const char *kTovrinAppEntryName = "tovrinAppMain";

extern "C" {
/// Builds the Qt Quick scene into the host's hidden main window and shows the
/// window once the scene is ready. `messenger` is the application's end of the
/// host's channels (window, tray, start at login, ...); it outlives the
/// application, and without it no channel is served. Returns 0 on success,
/// non-zero when the scene could not be built (the host then ends with that
/// code).
TOVRIN_APP_EXPORT int tovrinAppMain(QQuickWindow *window, tovrin::BinaryMessenger *messenger);
}

using TovrinAppMainFn = int (*)(QQuickWindow *, tovrin::BinaryMessenger *);
