/*
 * Carries out the window's close button, the ordered exit, the tray refresh and a few switches for
 * settings. handleClose() either saves and hides the window or goes on to handleExit(), which
 * hands its steps to one exit coordinator: cleanup, window, core and the end of the process. The
 * steps reach the action through the container instead of holding a pointer to it. Cleanup runs
 * its closing tasks side by side and raises the first failure only after all have been awaited.
 */
#include "providers/actions/system_action.h"

#include "base/common_print.h"
#include "base/network_ext.h"
#include "common/settings/preferences.h"
#include "common/system/boot_guard.h"
#include "core/direct_core_launcher.h"
#include "database/optimistic_writes.h"
#include "providers/actions/store_action.h"
#include "providers/app.h"
#include "providers/config.h"
#include "providers/core_handler.h"
#include "providers/seams/app_tray.h"
#include "providers/seams/system.h"
#include "providers/seams/system_dns_coordinator.h"
#include "providers/seams/system_proxy_queue.h"
#include "providers/seams/window.h"
#include "providers/state/tray.h"

#include <QClipboard>
#include <QCoroTimer>
#include <QGuiApplication>

#include <cstdio>
#include <exception>
#include <vector>

#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace tovrin {

namespace {

// Ends the process with _exit, which runs no destructors or exit handlers and flushes no stdio
// buffers. Leftover core processes are therefore killed here first, and the log and the open
// streams are flushed by hand after the last message.
[[noreturn]] void endProcess(int code)
{
    for (const std::int64_t pid : killRemainingCoreProcesses()) {
        commonPrint.log(QStringLiteral("Core process %1 was still running at exit; killed").arg(pid));
    }
#if defined(__SANITIZE_ADDRESS__)
    // `_exit` skips the leak check a sanitised build makes when a process
    // ends: it runs here (when the run asks for it), over what the exit left.
    // A leak ends the process there, with the sanitizer's exit code.
    if (qEnvironmentVariable("ASAN_OPTIONS").contains(QStringLiteral("detect_leaks=1"))) {
        // Flushed before the check because a leak ends the process inside it, and the lines logged
        // so far would be lost.
        commonPrint.flush();
        __lsan_do_leak_check();
        commonPrint.log(QStringLiteral("leak check at exit: no leak"));
    }
#endif
    commonPrint.flush();
    std::fflush(nullptr);
    ::_exit(code);
}

/// Awaits a task and logs its failure with the prefix instead of raising it.
QCoro::Task<void> logging(QString prefix, QCoro::Task<void> task)
{
    try {
        co_await std::move(task);
    } catch (const std::exception &error) {
        commonPrint.log(prefix + compactError(error));
    } catch (...) {
        commonPrint.log(prefix + compactError(std::current_exception()));
    }
}

/// Closes the database once every live-list write issued so far has ended,
/// so a choice made just before quitting reaches the file.
QCoro::Task<void> closeDatabase(Database *database)
{
    co_await liveListWritesDone();
    co_await database->close();
}

} // namespace

const Provider<ProcessExit> processExitProvider(
    QStringLiteral("processExitProvider"), [](Ref &) { return ProcessExit(&endProcess); });

const Provider<std::chrono::milliseconds> exitTimeoutProvider(
    QStringLiteral("exitTimeoutProvider"), [](Ref &) { return SystemExitCoordinator::defaultTimeout; });

const NotifierProvider<SystemAction> systemActionProvider(QStringLiteral("systemActionProvider"));

QCoro::Task<void> SystemAction::updateTray()
{
    ProviderContainer *const container = &ref().container();
    AppTray *const tray = container->read(appTrayProvider);
    if (tray == nullptr) {
        co_return;
    }
    const QList<Traffic> traffics = container->read(trafficsProvider).list();
    // last() must not be called on an empty list, so before the first sample the tray gets a
    // default Traffic.
    const Traffic traffic = traffics.isEmpty() ? Traffic() : traffics.last();
    co_await tray->update(container, traffic, container->read(trayStateProvider));
}

QCoro::Task<void> SystemAction::handleClose(bool exitAllowed)
{
    ProviderContainer *const container = &ref().container();
    const auto alive = alive_.flag();
    // Hiding with no tray icon to bring the window back would leave the
    // proxy running with nothing on screen: the close button exits then.
    const bool canHide = container->read(appSettingProvider).minimizeOnExit && container->read(trayShownProvider);
    // With minimising on and a tray icon shown the window hides. With minimising on but no icon
    // the program exits, unless exitAllowed is false: then it hides in any case.
    if (canHide || !exitAllowed) {
        co_await savePreferencesSafely();
        // The container may have gone during the save, so its pointer must not be used before this
        // test.
        if (!*alive) {
            co_return;
        }
        co_await container->read(systemProvider)->back();
        if (Window *const window = container->read(windowProvider)) {
            co_await window->hide();
        }
        co_return;
    }
    co_await handleExit();
}

QCoro::Task<void> SystemAction::handleExit(bool savePreferences)
{
    ProviderContainer *const container = &ref().container();
    // Made on the first exit and kept, so later calls reach the same coordinator; the timeout is
    // read only this once. The cleanup step is passed with each call instead, because it depends
    // on savePreferences.
    if (!exitCoordinator_) {
        exitCoordinator_ = std::make_unique<SystemExitCoordinator>(
            [container]() { return container->notifier(systemActionProvider).closeWindow(); },
            [container]() { return container->notifier(systemActionProvider).closeCore(); },
            [container]() { return container->notifier(systemActionProvider).exitApplication(); },
            container->read(exitTimeoutProvider));
    }
    SystemExitCoordinator::Step cleanup = [container, savePreferences]() {
        return container->notifier(systemActionProvider).cleanupExitResources(savePreferences);
    };
    co_await exitCoordinator_->exit(std::move(cleanup));
}

QCoro::Task<void> SystemAction::cleanupExitResources(bool savePreferences)
{
    ProviderContainer *const container = &ref().container();
    // A QCoro task starts running when it is called, not when it is awaited, so the tasks
    // collected here overlap and the loop below only gathers their ends.
    std::vector<QCoro::Task<void>> together;
    if (savePreferences) {
        // Started before the tray goes; awaited with the rest.
        together.push_back(savePreferencesSafely());
    }
    if (AppTray *const tray = container->read(appTrayProvider)) {
        // Awaited on its own, so the closing tasks below start only after the tray has shut down.
        // A failure is logged and does not hold them up.
        co_await logging(QStringLiteral("Tray shutdown failed: "), tray->shutdown());
    }
    together.push_back(bootGuard().close());
    if (SystemDnsCoordinator *const dns = container->read(systemDnsCoordinatorProvider)) {
        together.push_back(dns->shutdown());
    }
    if (SystemProxyQueue *const queue = container->read(systemProxyQueueProvider)) {
        together.push_back(queue->close());
    }
    together.push_back(
        logging(QStringLiteral("close database failed: "), closeDatabase(container->read(profileDatabaseProvider))));
    std::exception_ptr first;
    for (QCoro::Task<void> &task : together) {
        try {
            co_await std::move(task);
        } catch (...) {
            // Every task is awaited even after a failure. "First" means first in the list, not in
            // time: if the DNS shutdown and the proxy queue both fail, the DNS error is raised and
            // the other dropped.
            if (!first) {
                first = std::current_exception();
            }
        }
    }
    if (first) {
        std::rethrow_exception(first);
    }
}

QCoro::Task<void> SystemAction::closeWindow()
{
    if (Window *const window = ref().read(windowProvider)) {
        co_await window->close();
    }
}

QCoro::Task<void> SystemAction::closeCore()
{
    CoreController *const controller = ref().read(coreHandlerProvider);
    co_await controller->close();
    commonPrint.log(QStringLiteral("exit"));
}

QCoro::Task<void> SystemAction::exitApplication()
{
    ProviderContainer *const container = &ref().container();
    co_await container->read(systemProvider)->exit();
    // The default exit function does not return, so this has to stay the last step.
    container->read(processExitProvider)(0);
}

QCoro::Task<void> SystemAction::savePreferences()
{
    ProviderContainer *const container = &ref().container();
    if (Window *const window = container->read(windowProvider)) {
        // A failed capture is only logged, so the other settings are still saved, with the
        // geometry already stored.
        try {
            const WindowProps stored = container->read(windowSettingProvider);
            const std::optional<WindowProps> captured = co_await window->captureNormalGeometry(stored);
            if (captured) {
                container->notifier(windowSettingProvider).set(*captured);
            }
        } catch (const std::exception &error) {
            commonPrint.log(QStringLiteral("Window geometry capture failed: ") + compactError(error));
        }
    }
    // Read only now, after the wait, so that the geometry set above and any change made meanwhile
    // can be part of the document.
    const Config config = container->read(configProvider);
    // Goes to the store directly and not through StoreAction, so a failure here neither rolls the
    // sections back nor shows a notice.
    Preferences *const preferences = container->read(preferencesProvider);
    if (!co_await preferences->saveConfig(config)) {
        // Raised for the caller to log: the exit goes on all the same.
        throw PreferencesError("the preference store did not write the settings document");
    }
}

QCoro::Task<void> SystemAction::savePreferencesSafely()
{
    co_await logging(QStringLiteral("Preferences save failed: "), savePreferences());
}

void SystemAction::updateAutoLaunch()
{
    auto &setting = ref().notifier(appSettingProvider);
    // Changes a copy and sets the section as a whole, so watchers are told of one complete change.
    // The two switches below work the same way.
    AppSettingProps next = setting.state();
    next.autoLaunch = !next.autoLaunch;
    setting.set(next);
}

void SystemAction::updateSystemProxy()
{
    auto &setting = ref().notifier(networkSettingProvider);
    NetworkProps next = setting.state();
    next.systemProxy = !next.systemProxy;
    setting.set(next);
}

void SystemAction::updateTun()
{
    auto &setting = ref().notifier(patchClashConfigProvider);
    PatchClashConfig next = setting.state();
    next.tun.enable = !next.tun.enable;
    setting.set(next);
}

QCoro::Task<void> SystemAction::copyProxyEnv()
{
    const std::int64_t port = ref().read(patchClashConfigProvider).mixedPort;
    // The cast gives null when the application object is a plain QCoreApplication, and also when
    // there is none.
    auto *const application = qobject_cast<QGuiApplication *>(QCoreApplication::instance());
    if (application == nullptr) {
        // A program without a display has no clipboard.
        commonPrint.log(QStringLiteral("copyProxyEnv: no clipboard"));
        co_return;
    }
    QGuiApplication::clipboard()->setText(proxyEnvCommand(static_cast<int>(port)));
}

// g++ 12 reports moving the empty optional text into the notifier as maybe
// uninitialised, depending on what else shares the unity batch.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
QCoro::Task<void> SystemAction::updateLocalIp()
{
    ProviderContainer *const container = &ref().container();
    const auto alive = alive_.flag();
    // Emptied first, so the old address is not shown during the wait. The address is looked up
    // after the pause, so when calls overlap each one sets what it finds at its own end.
    container->notifier(localIpProvider).set(std::nullopt);
    co_await QCoro::sleepFor(std::chrono::milliseconds(300));
    if (!*alive) {
        // The container went meanwhile (the application quit).
        co_return;
    }
    container->notifier(localIpProvider).set(getLocalIpAddress());
}
#pragma GCC diagnostic pop

} // namespace tovrin
