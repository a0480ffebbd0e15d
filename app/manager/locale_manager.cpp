/*
 * Publishes the loaded interface language to `loadedLocaleProvider` after a frame, and loads
 * another when the stored setting changes. Both the notifier's signal and the constructor's first
 * look at the current locale go through `seen`.
 */
#include "manager/locale_manager.h"

#include "common/async/run_after_frame.h"
#include "l10n/app_localizations.h"
#include "l10n/locale_notifier.h"
#include "providers/app.h"
#include "providers/config.h"

#include <QLocale>

namespace tovrin {

LocaleManager::LocaleManager(ProviderContainer &container, QObject *parent)
    : QObject(parent)
    , container_(container)
{
    connect(&LocaleNotifier::instance(), &LocaleNotifier::localeLoaded, this, &LocaleManager::seen);
    // A locale loaded before this object existed sent its signal unheard, so it is reported here.
    if (AppLocalizations::hasCurrent()) {
        seen(AppLocalizations::currentLocaleName());
    }
    // The start loaded the stored language already: only changes load.
    settingWatch_
        = container.listen(appSettingProvider.select([](const AppSettingProps &props) { return props.locale; }),
            [](const std::optional<QString> &locale) { (void)loadStartupLocalizations(locale); });
}

LocaleManager::~LocaleManager()
{
    // Reports still waiting for their frame find nothing to compare with.
    last_->reset();
}

void LocaleManager::seen(const QString &localeName)
{
    if (*last_ == localeName) {
        return;
    }
    *last_ = localeName;
    runAfterFrame([last = last_, target = &container_, localeName] {
        // If "en" and then "de" are seen before the frame, the callback for "en" finds "de" and
        // does nothing.
        if (*last == localeName) {
            target->notifier(loadedLocaleProvider).set(QLocale(localeName));
        }
    });
}

} // namespace tovrin
