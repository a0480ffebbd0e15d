#pragma once

#include "state/provider_container.h"

class QQuickWindow;

namespace tovrin {

class BinaryMessenger;

/// Installs the application's window for the rest of the process: the
/// channel client (`desktopWindow`), the facade behind `windowProvider`, the
/// window manager with the terminate signal, and the window's shortcuts;
/// then sizes the window and shows it.
void startWindowServices(BinaryMessenger &messenger, QQuickWindow *window, ProviderContainer &container);

} // namespace tovrin
