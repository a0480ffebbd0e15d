/*
 * Turns provider changes, language changes and tray events into tray rebuilds, title updates and
 * window actions. Rebuild requests all pass through requestUpdate, which either starts the drain
 * coroutine or leaves a mark for the one already running. The draining and pending flags are what
 * the two share, and a weak token tells the coroutine after a wait whether the manager still
 * exists. Title changes skip that path and go straight to the application tray.
 */
#include "manager/tray_manager.h"

#include "base/common_print.h"
#include "l10n/app_localizations.h"
#include "l10n/locale_notifier.h"
#include "plugins/tray/platform_app_tray.h"
#include "providers/actions/system_action.h"
#include "providers/app.h"
#include "providers/seams/app_tray.h"
#include "providers/seams/window.h"
#include "providers/state/tray.h"

#include <memory>

namespace tovrin {

namespace {

QCoro::Task<> trayOperation(QCoro::Task<void> task)
{
    try {
        co_await std::move(task);
    } catch (const std::exception &error) {
        commonPrint.log(QStringLiteral("Tray operation failed: ") + compactError(error));
    }
}

} // namespace

Tray *installTrayServices(BinaryMessenger &messenger)
{
    // They live for the rest of the process, as the status-bar item does.
    static std::unique_ptr<Tray> tray;
    // Declared after the tray it is built on: statics are destroyed in reverse order, so this one
    // goes first.
    static std::unique_ptr<PlatformAppTray> appTray;
    if (!tray) {
        tray = std::make_unique<Tray>(messenger);
        installTray(tray.get());
        appTray = std::make_unique<PlatformAppTray>(*tray);
        installAppTray(appTray.get());
    }
    return tray.get();
}

TrayManager::TrayManager(ProviderContainer &container, Tray &tray, QObject *parent)
    : QObject(parent)
    , container_(&container)
    , tray_(&tray)
    , locale_(AppLocalizations::currentLocaleName())
{
    connect(tray_, &Tray::event, this, &TrayManager::onTrayEvent);
    connect(
        tray_, &Tray::shownChanged, this, [this](bool shown) { container_->notifier(trayShownProvider).set(shown); });
    // The connection above brings later changes, so the present value is copied by hand.
    container.notifier(trayShownProvider).set(tray_->shown());
    connect(&LocaleNotifier::instance(), &LocaleNotifier::localeLoaded, this, &TrayManager::onLocaleLoaded);
    subscriptions_.push_back(container.listen(trayStateProvider, [this](const TrayState &) { requestUpdate(); }));
    subscriptions_.push_back(container.listen(trayDelaysProvider, [this](const TrayDelays &) { requestUpdate(); }));
    subscriptions_.push_back(container.listen(trayTitleStateProvider, [this](const TrayTitleState &state) {
        if (AppTray *const tray = container_->read(appTrayProvider)) {
            (void)trayOperation(tray->updateTitle(state.showTrayTitle, state.traffic));
        }
    }));
}

TrayManager::~TrayManager() = default;

void TrayManager::onTrayEvent(TrayEvent event)
{
    switch (event) {
    case TrayEvent::iconActivated:
        if (Window *const window = container_->read(windowProvider)) {
            (void)trayOperation(window->show());
        }
        break;
    case TrayEvent::menuRequested:
        (void)trayOperation(tray_->openMenu());
        break;
    case TrayEvent::menuItemSelected:
        break;
    case TrayEvent::trayAvailable:
        requestUpdate();
        break;
    }
}

void TrayManager::onLocaleLoaded(const QString &localeName)
{
    // The first load, from no language, is the start-up's own build.
    const bool changed = !locale_.isEmpty() && localeName != locale_;
    // Stored even without a rebuild, so the next load compares with the latest language: from
    // empty, "en" rebuilds nothing, "en" again nothing, then "de" rebuilds.
    locale_ = localeName;
    if (changed) {
        requestUpdate();
    }
}

void TrayManager::requestUpdate()
{
    if (draining_) {
        pending_ = true;
        return;
    }
    // Set before the coroutine starts, because its first part runs inside this call and may itself
    // cause a request.
    draining_ = true;
    (void)drainUpdates();
}

QCoro::Task<> TrayManager::drainUpdates()
{
    // Local copies live in the coroutine's frame; after the wait, members may be touched only once
    // the token still locks.
    const std::weak_ptr<TrayManager *> alive = alive_;
    ProviderContainer *const container = container_;
    try {
        do {
            // Cleared before the rebuild starts: clearing it afterwards would lose a request that
            // came in meanwhile.
            pending_ = false;
            QCoro::Task<void> rebuild = container->notifier(systemActionProvider).updateTray();
            co_await std::move(rebuild);
        } while (alive.lock() && pending_);
        if (alive.lock()) {
            draining_ = false;
        }
    } catch (const std::exception &error) {
        commonPrint.log(QStringLiteral("Tray operation failed: ") + compactError(error));
        if (alive.lock()) {
            draining_ = false;
            // A failed rebuild is not repeated for its own sake, only for a request that arrived
            // during it. The draining flag must already be down, or requestUpdate would just mark
            // and return.
            if (pending_) {
                requestUpdate();
            }
        }
    }
}

} // namespace tovrin
