#include "providers/actions/store_action.h"

#include "common/async/debouncer.h"
#include "common/settings/preferences.h"
#include "providers/config.h"

namespace tovrin {

const Provider<Preferences *> preferencesProvider(
    QStringLiteral("preferencesProvider"), [](Ref &) { return &Preferences::instance(); });

const NotifierProvider<StoreAction> storeActionProvider(QStringLiteral("storeActionProvider"));

ActionState StoreAction::build()
{
    ref().onDispose([] { debouncer().cancel(FunctionTag::savePreferences); });
    return {};
}

void StoreAction::savePreferencesDebounce()
{
    ProviderContainer *const container = &ref().container();
    debouncer().call(FunctionTag::savePreferences,
        [container]() -> QCoro::Task<bool> { return container->notifier(storeActionProvider).savePreferences(); });
}

QCoro::Task<bool> StoreAction::savePreferences()
{
    const Config config = ref().read(configProvider);
    Preferences *const preferences = ref().read(preferencesProvider);
    co_return co_await preferences->saveConfig(config);
}

} // namespace tovrin
