#pragma once

namespace tovrin {

class BinaryMessenger;
class DesktopWindow;

/// Installs the application's window for the rest of the process: the
/// channel client (`desktopWindow`) and the facade behind `windowProvider`.
/// Start-up sizes the window through it, and a failed start shows its page
/// through it; the manager stack follows its events. The channel client.
DesktopWindow *installWindowFacade(BinaryMessenger &messenger);

} // namespace tovrin
