#include "manager/window_services.h"

#include "base/common_print.h"
#include "manager/terminate_signal.h"
#include "manager/window_manager.h"
#include "manager/window_shortcuts.h"
#include "plugins/window/platform_window.h"
#include "providers/app.h"
#include "providers/config.h"

#include <QQuickWindow>

#include <memory>

namespace tovrin {

namespace {

// Until the start-up sequence decides about a silent launch, the window
// opens at once.
QCoro::Task<> openWindow(ProviderContainer *container)
{
    try {
        Window *const window = container->read(windowProvider);
        co_await window->init(
            static_cast<int>(container->read(versionProvider)), container->read(windowSettingProvider));
        co_await window->show();
    } catch (const std::exception &error) {
        commonPrint.log(QStringLiteral("window start failed: ") + compactError(error));
    }
}

} // namespace

void startWindowServices(BinaryMessenger &messenger, QQuickWindow *window, ProviderContainer &container)
{
    // They live for the rest of the process, as the window does.
    static std::unique_ptr<DesktopWindow> client;
    static std::unique_ptr<PlatformWindow> facade;
    static TerminateSignal *terminate = nullptr;
    if (client) {
        return;
    }
    client = std::make_unique<DesktopWindow>(messenger);
    installDesktopWindow(client.get());
    facade = std::make_unique<PlatformWindow>(*client);
    installWindow(facade.get());
    terminate = new TerminateSignal(window);
    new WindowManager(container, *client, terminate, qtOneShotTimers(), window);
    new WindowShortcuts(container, window, window);
    (void)openWindow(&container);
}

} // namespace tovrin
