/*
 * Writes the settings document to the preference store and puts the sections back when a write
 * fails. Debounced and direct saves both end in savePreferences(), which skips a document equal to
 * the stored one and records what was written. A failure moves the rollback ticket, and the
 * listener registered in build() then runs rollBack(). The two documents it can fall back on are
 * shared with the running save, which can therefore finish after the action is gone.
 */
#include "providers/actions/store_action.h"

#include "base/common_print.h"
#include "common/async/debouncer.h"
#include "common/dialogs/dialog.h"
#include "common/settings/preferences.h"
#include "l10n/app_localizations.h"
#include "providers/config.h"

#include <cstdint>

namespace tovrin {

namespace {

/// Counts the rollbacks asked for. Its listener puts the sections back: a
/// change made while the container tells its listeners joins the change being
/// told, so the nine sections reach every watcher of the document as one.
class RollbackTicket : public Notifier<std::uint64_t> {
public:
    std::uint64_t build() override { return 0; }
    // The number carries no meaning; it only has to change, so that each rollback is a change of
    // state.
    void next() { setState(state() + 1); }
};

const NotifierProvider<RollbackTicket> rollbackTicketProvider(QStringLiteral("settingsRollbackTicketProvider"));

} // namespace

const Provider<Preferences *> preferencesProvider(
    QStringLiteral("preferencesProvider"), [](Ref &) { return &Preferences::instance(); });

const NotifierProvider<StoreAction> storeActionProvider(QStringLiteral("storeActionProvider"));

ActionState StoreAction::build()
{
    ref().onDispose([] { debouncer().cancel(FunctionTag::savePreferences); });
    documents_->start = ref().read(configProvider);
    ref().listen(rollbackTicketProvider, [this](const std::uint64_t &) { rollBack(); });
    return {};
}

void StoreAction::savePreferencesDebounce()
{
    ProviderContainer *const container = &ref().container();
    // The action is looked up again when the call fires, so the closure holds no pointer to this
    // one.
    debouncer().call(FunctionTag::savePreferences,
        [container]() -> QCoro::Task<bool> { return container->notifier(storeActionProvider).savePreferences(); });
}

QCoro::Task<bool> StoreAction::savePreferences()
{
    // A copy taken before the wait: what is recorded as stored is exactly what was written, and a
    // setting changed during the write still differs from it at the next save.
    const Config config = ref().read(configProvider);
    // The rollback's own change lands here too: it must not write again.
    if (documents_->stored == config) {
        co_return true;
    }
    Preferences *const preferences = ref().read(preferencesProvider);
    const auto documents = documents_;
    const auto alive = alive_.flag();
    QString error;
    try {
        auto save = preferences->saveConfig(config);
        const bool written = co_await save;
        if (!written) {
            error = QStringLiteral("the preference store did not write the settings document");
        }
    } catch (const std::exception &failure) {
        error = compactError(failure);
    }
    // Null, not empty, means success, so an empty but non-null message still counts as a failure.
    if (error.isNull()) {
        documents->stored = config;
        co_return true;
    }
    commonPrint.log(QStringLiteral("Preferences save failed: ") + error);
    dialogs.showNotifier(currentAppLocalizations().databaseWriteFailedTip(), MessageLevel::error);
    // The store still holds what the sections go back to.
    documents->stored = documents->stored.value_or(documents->start);
    // The stored document must be set before the ticket moves. If the very first save fails, it
    // becomes the start document, the sections go back to that, and the save this change triggers
    // finds them equal and writes nothing.
    if (*alive) {
        ref().container().notifier(rollbackTicketProvider).next();
    }
    co_return false;
}

void StoreAction::rollBack()
{
    const Config saved = documents_->stored.value_or(documents_->start);
    ProviderContainer &container = ref().container();
    container.notifier(appSettingProvider).set(saved.appSettingProps);
    container.notifier(windowSettingProvider).set(saved.windowProps);
    container.notifier(vpnSettingProvider).set(saved.vpnProps);
    container.notifier(networkSettingProvider).set(saved.networkProps);
    container.notifier(themeSettingProvider).set(saved.themeProps);
    container.notifier(currentProfileIdProvider).set(saved.currentProfileId);
    container.notifier(proxiesStyleSettingProvider).set(saved.proxiesStyleProps);
    container.notifier(patchClashConfigProvider).set(saved.patchClashConfig);
    container.notifier(excludeSSIDsProvider).set(saved.excludeSSIDs);
}

} // namespace tovrin
