#pragma once

#include "state/provider_container.h"

class QQuickWindow;

namespace tovrin {

class BinaryMessenger;

/// Installs the application's window for the rest of the process: the
/// channel client (`desktopWindow`) and the facade behind `windowProvider`.
/// Start-up sizes the window through it, and a failed start shows its page
/// through it; nothing else runs yet.
void installWindowFacade(BinaryMessenger &messenger);

/// Installs the window facade when it is missing, then the window manager
/// with the terminate signal and the window's shortcuts; then shows the
/// window, which start-up has sized.
void startWindowServices(BinaryMessenger &messenger, QQuickWindow *window, ProviderContainer &container);

} // namespace tovrin
