#include "manager/window_services.h"

#include "base/common_print.h"
#include "manager/terminate_signal.h"
#include "manager/window_manager.h"
#include "manager/window_shortcuts.h"
#include "plugins/window/platform_window.h"
#include "providers/seams/window.h"

#include <QQuickWindow>

#include <memory>

namespace tovrin {

namespace {

// They live for the rest of the process, as the window does.
std::unique_ptr<DesktopWindow> &windowClient()
{
    static std::unique_ptr<DesktopWindow> client;
    return client;
}

// Until the start after the first frame decides about a silent launch, the
// window opens at once.
QCoro::Task<> openWindow(ProviderContainer *container)
{
    try {
        Window *const window = container->read(windowProvider);
        co_await window->show();
    } catch (const std::exception &error) {
        commonPrint.log(QStringLiteral("window start failed: ") + compactError(error));
    }
}

} // namespace

void installWindowFacade(BinaryMessenger &messenger)
{
    static std::unique_ptr<PlatformWindow> facade;
    std::unique_ptr<DesktopWindow> &client = windowClient();
    if (client) {
        return;
    }
    client = std::make_unique<DesktopWindow>(messenger);
    installDesktopWindow(client.get());
    facade = std::make_unique<PlatformWindow>(*client);
    installWindow(facade.get());
}

void startWindowServices(BinaryMessenger &messenger, QQuickWindow *window, ProviderContainer &container)
{
    static TerminateSignal *terminate = nullptr;
    if (terminate != nullptr) {
        return;
    }
    installWindowFacade(messenger);
    terminate = new TerminateSignal(window);
    new WindowManager(container, *windowClient(), terminate, qtOneShotTimers(), window);
    new WindowShortcuts(container, window, window);
    (void)openWindow(&container);
}

} // namespace tovrin
