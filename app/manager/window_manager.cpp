/*
 * Starts coroutines from window events and setting changes: closing, exiting, showing, blurring,
 * capturing the geometry and updating the start at login. Blur and capture each have a generation
 * counter; a newer request raises it, and a result is stored only if its number is still current
 * and the manager still lives. Geometry changes first pass through a timer, which maximising,
 * entering full screen and minimising cancel.
 */
#include "manager/window_manager.h"

#include "base/common_print.h"
#include "common/async/debouncer.h"
#include "manager/terminate_signal.h"
#include "plugins/system/auto_launch.h"
#include "providers/actions/store_action.h"
#include "providers/actions/system_action.h"
#include "providers/app.h"
#include "providers/config.h"
#include "providers/seams/window.h"

#include <utility>

namespace tovrin {

namespace {

using Alive = std::weak_ptr<WindowManager *>;

// An action started by an event has no caller to fail to.
QCoro::Task<> runLogged(QCoro::Task<void> task, QString prefix)
{
    try {
        co_await std::move(task);
    } catch (const std::exception &error) {
        commonPrint.log(prefix + compactError(error));
    }
}

QCoro::Task<> applyBlur(
    ProviderContainer *container, Window *window, Brightness brightness, Alive alive, const int *generation, int mine)
{
    bool blurred = false;
    try {
        blurred = co_await window->setBlur(brightness);
    } catch (const std::exception &error) {
        commonPrint.log(QStringLiteral("Window blur failed: ") + compactError(error));
        // A failure counts as no blur and is still published below, so an earlier true does not
        // linger.
        blurred = false;
    }
    // The token is tested first because the counter is a member of the manager and must not be
    // read once that is gone. If request 1 finishes after request 2 began, the counter reads 2 and
    // the late result is dropped.
    if (alive.lock() && *generation == mine) {
        container->notifier(windowBlurProvider).set(blurred);
    }
}

QCoro::Task<> captureGeometry(
    ProviderContainer *container, Window *window, Alive alive, const int *generation, int mine)
{
    try {
        const WindowProps stored = container->read(windowSettingProvider);
        const std::optional<WindowProps> captured = co_await window->captureNormalGeometry(stored);
        // An empty capture leaves the stored geometry as it was.
        if (alive.lock() && *generation == mine && captured) {
            container->notifier(windowSettingProvider).set(*captured);
        }
    } catch (const std::exception &error) {
        commonPrint.log(QStringLiteral("Window geometry capture failed: ") + compactError(error));
    }
}

QCoro::Task<void> updateAutoLaunch(bool enabled)
{
    if (AutoLaunch *const launch = autoLaunch()) {
        co_await launch->updateStatus(enabled);
    }
}

} // namespace

WindowManager::WindowManager(ProviderContainer &container, DesktopWindow &window, TerminateSignal *terminate,
    std::shared_ptr<OneShotTimers> timers, QObject *parent)
    : QObject(parent)
    , container_(&container)
    , window_(&window)
    , timers_(std::move(timers))
{
    window_->addListener(this);
    if (terminate != nullptr) {
        connect(terminate, &TerminateSignal::received, this, [this] { onWindowShouldTerminate(); });
    }
    ListenOptions immediately;
    // Gives the blur request in force at construction its first run; the login setting below is
    // listened to without this and acts on changes alone.
    immediately.fireImmediately = true;
    subscriptions_.push_back(container_->listen(
        windowBlurRequestProvider, [this](const WindowBlurRequest &request) { requestBlur(request); }, immediately));
    subscriptions_.push_back(container_->listen(
        appSettingProvider.select([](const AppSettingProps &props) { return props.autoLaunch; }), [](bool enabled) {
            // Captures just the value, not the manager, so a delayed call does not depend on the
            // manager's lifetime.
            debouncer().call(FunctionTag::autoLaunch, [enabled] { return updateAutoLaunch(enabled); });
        }));
}

WindowManager::~WindowManager()
{
    // Stops a waiting capture, then takes back the pointer the window was given in the
    // constructor.
    cancelCapture();
    window_->removeListener(this);
}

void WindowManager::requestBlur(const WindowBlurRequest &request)
{
    // Raised before the null check, so a request that finds no window still outdates a blur in
    // progress.
    const int mine = ++blurGeneration_;
    Window *const window = container_->read(windowProvider);
    if (window == nullptr) {
        return;
    }
    (void)applyBlur(container_, window, request.brightness, alive_, &blurGeneration_, mine);
}

void WindowManager::onWindowClose()
{
    (void)runLogged(container_->notifier(systemActionProvider).handleClose(), QStringLiteral("window close failed: "));
}

void WindowManager::onWindowShouldTerminate()
{
    (void)runLogged(container_->notifier(systemActionProvider).handleExit(), QStringLiteral("exit failed: "));
}

void WindowManager::onWindowActivate()
{
    if (Window *const window = container_->read(windowProvider)) {
        (void)runLogged(window->show(), QStringLiteral("window show failed: "));
    }
}

void WindowManager::onWindowGeometryChanged()
{
    scheduleCapture();
}

void WindowManager::onWindowUnmaximize()
{
    scheduleCapture();
}

void WindowManager::onWindowMaximize()
{
    // Also voids a capture already under way, whose result would otherwise be stored after the
    // window was maximised.
    cancelCapture();
}

void WindowManager::onWindowEnterFullScreen()
{
    cancelCapture();
}

void WindowManager::onWindowMinimize()
{
    cancelCapture();
    container_->notifier(storeActionProvider).savePreferencesDebounce();
}

void WindowManager::scheduleCapture()
{
    // Events at 0, 50 and 100 ms take three successive numbers; only the last, whose 120 ms end at
    // 220, can still store its result.
    const int mine = ++captureGeneration_;
    captureTimer_ = timers_->start(geometryCaptureDelay, [alive = Alive(alive_), mine] {
        if (const auto self = alive.lock()) {
            (*self)->captureTimerFired(mine);
        }
    });
}

void WindowManager::cancelCapture()
{
    // Dropping the timer handle does not reach a capture that is already awaiting the window; the
    // raised number makes it discard its result.
    ++captureGeneration_;
    captureTimer_.reset();
}

void WindowManager::captureTimerFired(int generation)
{
    captureTimer_.reset();
    Window *const window = container_->read(windowProvider);
    if (window == nullptr) {
        return;
    }
    (void)captureGeometry(container_, window, alive_, &captureGeneration_, generation);
}

} // namespace tovrin
