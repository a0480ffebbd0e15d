#include "manager/window_services.h"

#include "plugins/window/desktop_window.h"
#include "plugins/window/platform_window.h"
#include "providers/seams/window.h"

#include <memory>

namespace tovrin {

DesktopWindow *installWindowFacade(BinaryMessenger &messenger)
{
    // They live for the rest of the process, as the window does.
    static std::unique_ptr<DesktopWindow> client;
    static std::unique_ptr<PlatformWindow> facade;
    if (client) {
        return client.get();
    }
    client = std::make_unique<DesktopWindow>(messenger);
    installDesktopWindow(client.get());
    facade = std::make_unique<PlatformWindow>(*client);
    installWindow(facade.get());
    return client.get();
}

} // namespace tovrin
